// Series of odd length: the first decomposition stage pairs x[0..n-2] with
// period n-1, the stage its reconstruction inverts, and x[n-1] stays out of
// every pair (only the threshold sees it).
//
// - Every odd length of the table, every order 1..100, every level the
//   dialogue accepts, threshold 0: the series comes back within the
//   twelve-decimal rounding of the scratch files, x[n-1] bit for bit. The
//   table runs the engine in memory; a second test shows that it gives the
//   bits of the engine through its files on a part of the table.
// - Even n, and two taps at any n, give the same bits as the rule that
//   folded x[n-1] into the wrapping pairs; odd n with longer filters do not.
// - The last value never reaches the other values, whatever it is.
// - Every version of the stage loops leaves the last value out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coefs/daubechies_table.hpp"
#include "engine_fixture.hpp"
#include "seeded_random.hpp"
#include "simd/isa.hpp"
#include "test_support.hpp"
#include "wavelet/memory_engine.hpp"
#include "wavelet/rules.hpp"
#include "wavelet/shrink.hpp"
#include "wavelet/stages.hpp"

namespace dorvenk {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

constexpr std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// A seed for the generator from a product of case numbers.
constexpr std::uint64_t seed_of(long long v) { return static_cast<std::uint64_t>(v); }

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<double> daubechies(int order) {
  const std::span<const double> h = daubechies_coefficients(order);
  return std::vector<double>(h.begin(), h.end());
}

std::vector<double> wavelet_of(const std::vector<double>& p) {
  std::vector<double> q(p.size());
  build_filter_pair(p, q);
  return q;
}

// n seeded values, uniform in [-scale, scale).
std::vector<double> series(int n, std::uint64_t seed, double scale) {
  test_support::Random rng{seed};
  std::vector<double> x(ix(n));
  for (double& v : x) v = scale * (2 * rng.next_uniform() - 1);
  return x;
}

// The engine through its scratch files on a copy of x; what it prints in
// `out`.
std::vector<double> engine(const std::vector<double>& x, const std::vector<double>& p, int levels,
                           double threshold, std::string* out = nullptr) {
  std::vector<double> y = x;
  std::ostringstream printed;
  const FileFailure failure =
      wavelet_shrink(y, static_cast<int>(y.size()), p, static_cast<int>(p.size()), levels, threshold, printed);
  EXPECT_FALSE(failure.failed()) << failure.file;
  if (out != nullptr) *out = printed.str();
  return y;
}

// ---- The engine in memory ----

// The engine in memory with threshold 0 for every level count at once: the
// decomposition goes once to the deepest level, a level at a time over the
// first r values, keeping the series after every level; from each of those
// the reconstruction gives the result of that level count. back[L] is the
// result for L levels.
void run_every_level(const std::vector<double>& input, const std::vector<double>& p, int top,
                     std::vector<std::vector<double>>& back) {
  static const std::unique_ptr<MemoryWork> work = std::make_unique<MemoryWork>();
  const std::vector<double> q = wavelet_of(p);
  std::vector<double> x = input;
  std::vector<std::vector<double>> after(ix(top + 1));
  std::size_t r = x.size();
  for (int s = 1; s <= top; ++s) {
    ASSERT_TRUE(decompose_in_memory(std::span(x).first(r), p, q, 1, *work));
    r /= 2;
    after[ix(s)] = x;
  }
  back.assign(ix(top + 1), {});
  for (int levels = 1; levels <= top; ++levels) {
    x = after[ix(levels)];
    ASSERT_TRUE(reconstruct_in_memory(x, p, q, levels, *work));
    back[ix(levels)] = x;
  }
}

// ---- Round trip of every odd length of the table ----

const int ODD_LENGTHS[] = {3, 5, 7, 1001, 1537, 4097, 32767};

// Every order, every accepted level, orthonormal Daubechies filters,
// threshold 0: each value within L * 2e-12 of the input (every stage rounds
// to a multiple of 1e-12, and the orthogonal stages carry those errors on
// without growing them), x[n-1] the same bits.
class OddLengthRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(OddLengthRoundTrip, EveryOrderAndLevelGivesTheSeriesBack) {
  const int n = GetParam();
  const int top = level_limit(n);
  std::vector<std::vector<double>> back;
  double worst = 0;
  for (int order = 1; order <= MAX_N; ++order) {
    const std::vector<double> p = daubechies(order);
    const std::vector<double> input = series(n, seed_of(1000003LL * n + order), 10);
    run_every_level(input, p, top, back);
    for (int levels = 1; levels <= top; ++levels) {
      const std::vector<double>& x = back[ix(levels)];
      ASSERT_TRUE(same_bits(x[ix(n - 1)], input[ix(n - 1)])) << "n=" << n << " N=" << order << " L=" << levels;
      double error = 0;
      for (int i = 0; i < n - 1; ++i) error = std::max(error, std::fabs(x[ix(i)] - input[ix(i)]));
      worst = std::max(worst, error);
      ASSERT_LE(error, levels * 2e-12) << "n=" << n << " N=" << order << " L=" << levels;
    }
  }
  EXPECT_GT(worst, 0) << "the values did not pass the twelve-decimal rounding";
  char worst_text[32];
  std::snprintf(worst_text, sizeof worst_text, "%.3g", worst);
  RecordProperty("worst_error", worst_text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OddLengthRoundTrip, ::testing::ValuesIn(ODD_LENGTHS));

using OddLengthEngine = test_support::InTempDir;

// The round trip above, through the scratch files: the short lengths for
// every order and level, the long ones for a few orders at the fewest and
// the most levels, bit for bit the same as in memory.
TEST_F(OddLengthEngine, TheScratchFilesGiveTheSameBitsAsTheEngineInMemory) {
  std::vector<std::vector<double>> back;
  for (const int n : ODD_LENGTHS) {
    const int top = level_limit(n);
    const bool short_series = n < 100;
    for (int order = 1; order <= MAX_N; ++order) {
      if (!short_series && order != 1 && order != 2 && order != 7 && order != MAX_N) continue;
      const std::vector<double> p = daubechies(order);
      const std::vector<double> input = series(n, seed_of(77LL * n + order), 10);
      run_every_level(input, p, top, back);
      for (int levels = 1; levels <= top; ++levels) {
        if (!short_series && levels != 1 && levels != top) continue;
        const std::vector<double> x = engine(input, p, levels, 0);
        for (int i = 0; i < n; ++i) {
          ASSERT_TRUE(same_bits(x[ix(i)], back[ix(levels)][ix(i)]))
              << "n=" << n << " N=" << order << " L=" << levels << " i=" << i;
        }
      }
    }
  }
}

// Seven values 3 sin(i) + i, four Daubechies taps, nothing zeroed: every
// value comes back, the first two included.
TEST_F(OddLengthEngine, SevenValuesWithFourTapsComeBack) {
  std::vector<double> input(7);
  for (int i = 0; i < 7; ++i) input[ix(i)] = 3 * std::sin(i) + i;
  std::string out;
  const std::vector<double> x = engine(input, daubechies(2), 1, 0, &out);
  EXPECT_NE(out.find("ratio >> 0/7\n"), std::string::npos);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(x[ix(i)], input[ix(i)], 2e-12) << i;
  EXPECT_TRUE(same_bits(x[6], input[6]));
}

// ---- The rule that folded x[n-1] in, kept where it never reached x[n-1] ----

// The engine as it was before odd lengths were mended, term by term: every
// stage wraps its periodic index with its own length r, so an odd first
// stage folds x[n-1] into the pairs that wrap.
std::vector<double> folding_rule(std::vector<double> x, const std::vector<double>& p, int levels, double threshold) {
  engine_test::reference_shrink(x, p, levels, threshold, engine_test::OffsetRule::multiple_of_r,
                                engine_test::StagePeriod::old_whole_length);
  return x;
}

bool identical(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_bits(a[i], b[i])) return false;
  return true;
}

// Filters as typed: the Daubechies ones and arbitrary taps that are neither
// normalised nor orthogonal.
std::vector<std::vector<double>> filters_of_order(int order) {
  return {daubechies(order), series(2 * order, seed_of(500LL + order), 1.0)};
}

// A threshold that zeroes part of the coefficients of series in [-1, 1].
constexpr double SOME_ZEROED = 0.25;

TEST_F(OddLengthEngine, EvenLengthsKeepTheirBitsAtEveryOrder) {
  for (const int n : {2, 8, 64, 96, 1000, 1536}) {
    for (const int order : {1, 2, 3, 5, 10, 100}) {
      for (const std::vector<double>& p : filters_of_order(order)) {
        for (int levels = 1; levels <= level_limit(n); ++levels) {
          if (n > 100 && levels != 1 && levels != level_limit(n)) continue;
          const std::vector<double> input = series(n, seed_of(13LL * n + order), 1.0);
          EXPECT_TRUE(identical(engine(input, p, levels, SOME_ZEROED), folding_rule(input, p, levels, SOME_ZEROED)))
              << "n=" << n << " N=" << order << " L=" << levels;
        }
      }
    }
  }
}

// Two taps never reach past x[2i+1], so no pair wrapped, then or now.
TEST_F(OddLengthEngine, TwoTapsKeepTheirBitsAtEveryLength) {
  for (const int n : {1, 3, 5, 7, 9, 37, 101, 1001, 4097}) {
    for (const std::vector<double>& p : filters_of_order(1)) {
      for (int levels = 1; levels <= level_limit(n); ++levels) {
        const std::vector<double> input = series(n, seed_of(17LL * n), 1.0);
        EXPECT_TRUE(identical(engine(input, p, levels, SOME_ZEROED), folding_rule(input, p, levels, SOME_ZEROED)))
            << "n=" << n << " L=" << levels;
      }
    }
  }
}

// Where the old rule folded x[n-1] in, the results differ: the check above
// would see a change of rule.
TEST_F(OddLengthEngine, LongerFiltersOnOddLengthsNoLongerFoldTheLastValueIn) {
  for (const int n : {3, 5, 7, 37, 1001}) {
    for (const int order : {2, 3, 100}) {
      const std::vector<double> p = daubechies(order);
      const std::vector<double> input = series(n, seed_of(19LL * n + order), 1.0);
      EXPECT_FALSE(identical(engine(input, p, 1, 0), folding_rule(input, p, 1, 0))) << "n=" << n << " N=" << order;
    }
  }
}

// ---- The last value stays out ----

// Whatever x[n-1] holds, a NaN or an infinity included, the other values
// come back with the same bits; x[n-1] itself is only thresholded.
TEST_F(OddLengthEngine, TheLastValueNeverReachesTheOthers) {
  for (const int n : {3, 7, 1001}) {
    for (const int order : {2, 100}) {
      const std::vector<double> p = daubechies(order);
      const int levels = level_limit(n);
      std::vector<double> input = series(n, seed_of(23LL * n + order), 1.0);
      input[ix(n - 1)] = 0.75;
      std::string plain_out;
      const std::vector<double> plain = engine(input, p, levels, SOME_ZEROED, &plain_out);
      EXPECT_EQ(plain[ix(n - 1)], 0.75);
      const struct {
        double last;
        double comes_back;
        int more_zeroed;
      } cases[] = {{NaN, 0.0, 1}, {INF, INF, 0}, {-1e300, -1e300, 0}, {0.1, 0.0, 1}};
      const std::string zeroed_before = plain_out.substr(plain_out.find("ratio >> "));
      const int before = std::stoi(zeroed_before.substr(9));
      for (const auto& c : cases) {
        input[ix(n - 1)] = c.last;
        std::string out;
        const std::vector<double> x = engine(input, p, levels, SOME_ZEROED, &out);
        for (int i = 0; i < n - 1; ++i) {
          ASSERT_TRUE(same_bits(x[ix(i)], plain[ix(i)])) << "n=" << n << " N=" << order << " last " << c.last;
        }
        EXPECT_TRUE(same_bits(x[ix(n - 1)], c.comes_back)) << "n=" << n << " last " << c.last;
        EXPECT_NE(out.find("ratio >> " + std::to_string(before + c.more_zeroed) + "/" + std::to_string(n) + "\n"),
                  std::string::npos)
            << out;
      }
    }
  }
}

// Every version of the loops: the stage over an odd x is the stage over
// x[0..r-2], bit for bit, with a NaN in x[r-1] that any read would spread.
TEST(OddLengthStage, EveryVersionLeavesTheLastValueOut) {
  struct Collected {
    std::vector<double> first, second;
    static bool take(void* context, const double* first, const double* second, int count) {
      auto& c = *static_cast<Collected*>(context);
      c.first.insert(c.first.end(), first, first + count);
      c.second.insert(c.second.end(), second, second + count);
      return true;
    }
  };
  for (const Isa isa : ALL_ISAS) {
    if (!isa_supported(isa)) continue;
    for (const int r : {1, 3, 5, 7, 127, 513, 1025, 4097, 32767}) {
      for (const int order : {1, 2, 3, 9, 100}) {
        const std::vector<double> p = daubechies(order);
        const std::vector<double> q = wavelet_of(p);
        std::vector<double> x = series(r, seed_of(29LL * r + order), 1.0);
        x[ix(r - 1)] = NaN;
        const std::span<const double> xs(x);
        Collected whole;
        Collected shorter;
        ASSERT_TRUE(stage_kernels::decompose_stage(isa, xs, p, q, StageSink{&whole, Collected::take}));
        ASSERT_TRUE(stage_kernels::decompose_stage(isa, xs.first(ix(r - 1)), p, q, StageSink{&shorter, Collected::take}));
        ASSERT_EQ(whole.first.size(), ix(r / 2));
        EXPECT_TRUE(identical(whole.first, shorter.first) && identical(whole.second, shorter.second))
            << isa_name(isa) << " r=" << r << " N=" << order;
        for (std::size_t i = 0; i < whole.first.size(); ++i) {
          ASSERT_FALSE(std::isnan(whole.first[i]) || std::isnan(whole.second[i]))
              << isa_name(isa) << " r=" << r << " N=" << order << " pair " << i;
        }
      }
    }
  }
}

TEST(OddLengthStage, PairedLengthIsTheEvenPart) {
  EXPECT_EQ(paired_length(0), 0);
  EXPECT_EQ(paired_length(1), 0);
  EXPECT_EQ(paired_length(2), 2);
  EXPECT_EQ(paired_length(7), 6);
  EXPECT_EQ(paired_length(32767), 32766);
  EXPECT_EQ(paired_length(MAX_DATA), MAX_DATA);
}

}  // namespace
}  // namespace dorvenk
