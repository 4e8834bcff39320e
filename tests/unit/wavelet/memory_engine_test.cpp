// The engine in memory against the engine with scratch files: the same
// series, the same count of zeroed values, bit for bit, over even and odd
// lengths, short and long filters, one level and the deepest, thresholds
// that zero nothing, some and everything, and values the text rounds hard.
#include "wavelet/memory_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "coefs/daubechies_table.hpp"
#include "seeded_random.hpp"
#include "test_support.hpp"
#include "wavelet/rules.hpp"
#include "wavelet/shrink.hpp"

namespace dorvenk {
namespace {

using test_support::InTempDir;
using test_support::Random;

class MemoryEngine : public InTempDir {};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(MemoryEngine, SameBitsAsTheScratchEngine) {
  struct Case {
    int n;
    int order;
    bool deepest;  // the level limit of n, else one level
    double threshold;
  };
  const Case cases[] = {
      {1, 1, false, 0.5},     {2, 1, true, 0.0},     {7, 2, false, 0.0},     {7, 2, true, 1.0},
      {64, 3, true, 0.7},     {101, 4, false, 2.0},  {101, 4, true, 0.0},    {1000, 10, true, 1.5},
      {1536, 1, true, 1e9},   {2049, 8, false, 0.3}, {4096, 100, true, 1.0}, {32768, 100, true, 4.0},
  };
  MemoryWork work;
  Random random{20261213};
  for (const Case& c : cases) {
    std::vector<double> data(static_cast<std::size_t>(c.n));
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i] = 3.0 * std::sin(0.05 * static_cast<double>(i)) + random.next_gaussian();
    }
    const auto p = daubechies_coefficients(c.order);
    const int levels = c.deepest ? level_limit(c.n) : 1;

    std::vector<double> through_files = data;
    std::ostringstream out;
    ASSERT_FALSE(wavelet_shrink(through_files, c.n, p, 2 * c.order, levels, c.threshold, out).failed());

    std::vector<double> in_memory = data;
    const MemoryShrink shrunk = shrink_in_memory(in_memory, p, levels, c.threshold, work);
    ASSERT_TRUE(shrunk.ok);

    std::ostringstream ratio;
    ratio << "ratio >> " << shrunk.zeroed << "/" << c.n;
    EXPECT_NE(out.str().find(ratio.str()), std::string::npos) << "n " << c.n << " N " << c.order;
    for (std::size_t i = 0; i < data.size(); ++i) {
      ASSERT_TRUE(same_bits(through_files[i], in_memory[i]))
          << "n " << c.n << " N " << c.order << " L " << levels << " at " << i << ": " << through_files[i]
          << " vs " << in_memory[i];
    }
  }
}

TEST(RoundLikeScratch, TwelveDecimalsAndWhatTheTextKeeps) {
  struct Case {
    double value;
    double rounded;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.1234567890124, 0.123456789012}, {-0.0000000000005, -0.0},  {0.0000000000005, 0.0},
      {1e300, 1e300},                    {-inf, -inf},              {2.5e-13, 0.0},
      {1.0000000000004, 1.0},
  };
  for (const Case& c : cases) {
    double rounded = 7.0;
    ASSERT_TRUE(round_like_scratch(c.value, rounded)) << c.value;
    EXPECT_TRUE(same_bits(rounded, c.rounded)) << c.value << " gave " << rounded;
  }
  double rounded = 0.0;
  ASSERT_TRUE(round_like_scratch(std::numeric_limits<double>::quiet_NaN(), rounded));
  EXPECT_TRUE(std::isnan(rounded));
}

// The rounding without the text against the text of the C library
// ("%.12f", then strtod), bit for bit: values of every size the engine
// stores, both signs; products that land exactly on a half, and the
// neighbours of such values, where only the exact product's error can tell
// the side; and both ends of the range where the text is skipped.
TEST(RoundLikeScratch, WithoutTheTextEqualsTheText) {
  const auto through_printf = [](double v) {
    char text[512];
    std::snprintf(text, sizeof text, "%.12f", v);
    return std::strtod(text, nullptr);
  };
  const auto expect_same = [&](double v) {
    double rounded = 0.0;
    ASSERT_TRUE(round_like_scratch(v, rounded)) << v;
    const double want = through_printf(v);
    ASSERT_TRUE(same_bits(rounded, want)) << std::hexfloat << v << ": " << rounded << " vs " << want;
  };
  Random random{4096};
  for (int i = 0; i < 1000000; ++i) {
    const double unit = 2.0 * random.next_uniform() - 1.0;
    expect_same(std::ldexp(unit, static_cast<int>(random.next_u64() % 60) - 47));  // 2^-47 .. 2^12
  }
  for (int i = 0; i < 300000; ++i) {
    // k + 1/2 over 10^12 for k up to about 4.09e15, and its two neighbours.
    const auto k = static_cast<double>(random.next_u64() % 4095000000000000ULL);
    const double tie = (k + 0.5) / 1e12;
    for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) {
      expect_same(v);
      expect_same(-v);
    }
  }
  for (double edge : {4096.0, 0x1p-500, 0.5e-12, 1.5e-12, 0.0}) {
    double v = edge;
    for (int step = 0; step < 8; ++step) v = std::nextafter(v, 0.0);
    for (int step = 0; step < 16; ++step, v = std::nextafter(v, 1e300)) {
      expect_same(v);
      expect_same(-v);
    }
  }
}

}  // namespace
}  // namespace dorvenk
