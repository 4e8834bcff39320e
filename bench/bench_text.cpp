// Cost of the text work of one batch file: the "%.6G" text of a value
// (against the C library's snprintf), the result file's rows of a series
// of 2,048 values, and the reading of a data file of 2,048 numbers from one
// block and from blocks of one byte (every byte through the byte-by-byte
// reading). The values are those of bench/bench_batch.sh: "%.9f" numbers
// near +-8, the denoised values and their differences.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "data/samples.hpp"
#include "limits/limits.hpp"
#include "report/result_file.hpp"
#include "seeded_random.hpp"
#include "text/format.hpp"

namespace {

constexpr int VALUES = 2048;

// A noisy sine with steps, as the batch benchmark's files, and a smoothed
// copy standing for the denoised series.
struct Series {
  std::vector<double> input;
  std::vector<double> denoised;
  std::string text;  // the data file: one "%.9f" number a line
};

Series make_series() {
  dorvenk::test_support::Random rng{2048};
  Series s;
  for (int i = 0; i < VALUES; ++i) {
    const double clean = 5 * std::sin(i / 23.0) + (i % 512 < 256 ? 3 : 0);
    char line[64];
    std::snprintf(line, sizeof line, "%.9f\n", clean + 2 * (rng.next_uniform() - 0.5));
    s.text += line;
    s.input.push_back(std::strtod(line, nullptr));
    s.denoised.push_back(std::round(clean * 1e12) / 1e12);
  }
  return s;
}

// The three numbers of every row.
void BM_AppendG6(benchmark::State& state) {
  const Series s = make_series();
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (int i = 0; i < VALUES; ++i) {
      const auto k = static_cast<std::size_t>(i);
      dorvenk::append_g6(out, s.input[k]);
      dorvenk::append_g6(out, s.denoised[k]);
      dorvenk::append_g6(out, s.input[k] - s.denoised[k]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * VALUES * 3);
}
BENCHMARK(BM_AppendG6);

void BM_SnprintfG6(benchmark::State& state) {
  const Series s = make_series();
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (int i = 0; i < VALUES; ++i) {
      const auto k = static_cast<std::size_t>(i);
      char text[32];
      for (double v : {s.input[k], s.denoised[k], s.input[k] - s.denoised[k]}) {
        out.append(text, static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.6G", v)));
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * VALUES * 3);
}
BENCHMARK(BM_SnprintfG6);

// The whole result text of one file, header and rows.
void BM_ResultText(benchmark::State& state) {
  const Series s = make_series();
  std::string out;
  for (auto _ : state) {
    out.clear();
    dorvenk::append_result_text(out, s.input, s.denoised, 5, 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_ResultText);

// A text served in blocks of `block` bytes, without a copy.
class BlockInput : public std::streambuf {
 public:
  BlockInput(std::string& text, std::size_t block) : text_(text), block_(block) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (served_ == text_.size()) return traits_type::eof();
    const std::size_t count = std::min(block_, text_.size() - served_);
    char* first = text_.data() + served_;
    setg(first, first, first + count);
    served_ += count;
    return traits_type::to_int_type(*first);
  }

 private:
  std::string& text_;
  std::size_t block_;
  std::size_t served_ = 0;
};

// Reading the data file's numbers: range(0) is the block size, 65536 as a
// data file is read, 1 for every byte on its own.
void BM_ReadSamples(benchmark::State& state) {
  Series s = make_series();
  std::vector<double> samples(dorvenk::MAX_DATA);
  for (auto _ : state) {
    BlockInput input(s.text, static_cast<std::size_t>(state.range(0)));
    const dorvenk::ReadResult read = dorvenk::read_samples(&input, samples);
    benchmark::DoNotOptimize(read.n);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.text.size()));
}
BENCHMARK(BM_ReadSamples)->Arg(65536)->Arg(1);

}  // namespace
