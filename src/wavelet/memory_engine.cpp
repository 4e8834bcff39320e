#include "wavelet/memory_engine.hpp"

#include <algorithm>

#include "text/fixed12.hpp"
#include "text/format.hpp"
#include "wavelet/stages.hpp"

namespace dorvenk {
namespace {

// Takes a stage's outputs into two arrays, rounded as they arrive: `first`
// outputs go to first[i * stride], `second` ones to second[i * stride].
struct RoundingSink {
  double* first;
  double* second;
  int stride;
  bool ok = true;
};

bool take_rounded(void* context, const double* first, const double* second, int count) {
  auto& sink = *static_cast<RoundingSink*>(context);
  for (int b = 0; b < count; ++b) {
    sink.ok = round_like_scratch(first[b], *sink.first) && sink.ok;
    sink.ok = round_like_scratch(second[b], *sink.second) && sink.ok;
    sink.first += sink.stride;
    sink.second += sink.stride;
  }
  return sink.ok;
}

}  // namespace

bool round_like_scratch(double value, double& rounded) {
  // The scratch line: the "%.12lf" text and its "\n", read back as the
  // scratch reader reads it.
  char line[MAX_NUMBER_TEXT + 1];
  char* end = write_fixed12(line, line + MAX_NUMBER_TEXT, value);
  *end++ = '\n';
  const char* next = read_fixed12(line, end, rounded);
  return next != nullptr && next != end && *next == '\n' && next + 1 == end;
}

bool decompose_in_memory(std::span<double> x, std::span<const double> p, std::span<const double> q, int levels,
                         MemoryWork& work) {
  auto r = x.size();
  for (int stage = 0; stage < levels; ++stage) {
    const std::size_t half = r / 2;
    // The details first, then the approximations, as the scratch engine
    // reads "w_tmp" into [half, 2 half) and "s_tmp" into [0, half).
    RoundingSink sink{work.stage.data() + half, work.stage.data(), 1};
    if (!decompose_stage(x.first(r), p, q, StageSink{&sink, take_rounded})) return false;
    std::copy_n(work.stage.data(), 2 * half, x.data());
    r = half;
  }
  return true;
}

bool reconstruct_in_memory(std::span<double> x, std::span<const double> p, std::span<const double> q, int levels,
                           MemoryWork& work) {
  // The number of approximations at the coarsest level.
  std::size_t r = x.size();
  for (int stage = 0; stage < levels; ++stage) r /= 2;
  for (int stage = 0; stage < levels; ++stage) {
    RoundingSink sink{work.stage.data(), work.stage.data() + 1, 2};
    if (!reconstruct_stage(x.first(r), x.subspan(r, r), p, q, StageSink{&sink, take_rounded})) return false;
    std::copy_n(work.stage.data(), 2 * r, x.data());
    r *= 2;
  }
  return true;
}

MemoryShrink shrink_in_memory(std::span<double> x, std::span<const double> p, int levels, double threshold,
                              MemoryWork& work) {
  const std::span<double> q(work.q.data(), p.size());
  build_filter_pair(p, q);
  MemoryShrink result;
  if (!decompose_in_memory(x, p, q, levels, work)) {
    result.ok = false;
    return result;
  }
  result.zeroed = hard_threshold(x, threshold);
  result.ok = reconstruct_in_memory(x, p, q, levels, work);
  return result;
}

}  // namespace dorvenk
