// The shrinkage variants: each rule on a small set whose answer is known
// (soft thresholding of a known vector, BayesShrink's formula, SURE's
// threshold against a brute-force minimum of its risk), the level
// bookkeeping for even and odd lengths, the plain method equal to the
// tool's engine bit for bit, cycle spinning equal to the average of the
// shifted plain runs in shift order, and kept approximations.
#include "wavelet/methods.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "coefs/daubechies_table.hpp"
#include "seeded_random.hpp"
#include "wavelet/rules.hpp"

namespace dorvenk {
namespace {

using test_support::Random;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<double> noisy_series(int n, std::uint64_t seed) {
  Random random{seed};
  std::vector<double> x(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / n;
    x[i] = (t < 0.3 ? 2.0 : -1.5) + 3.0 * std::sin(9.0 * t) + 0.5 * random.next_gaussian();
  }
  return x;
}

TEST(SoftThreshold, KnownVector) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> x = {3.0, -3.0, 0.5, -0.5, 2.0, -2.0, nan, 10.25};
  const int zeroed = soft_threshold(x, 2.0);
  const std::vector<double> expected = {1.0, -1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 8.25};
  EXPECT_EQ(zeroed, 5);  // 0.5, -0.5, 2, -2 (moved to 0) and NaN
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_TRUE(same_bits(x[i], expected[i])) << i << ": " << x[i];  // +0.0, never -0.0
  }
}

TEST(BayesThreshold, FormulaAndItsEdges) {
  const std::vector<double> d = {3.0, -4.0};  // mean square 12.5
  EXPECT_DOUBLE_EQ(bayes_threshold(d, 1.0), 1.0 / std::sqrt(11.5));
  EXPECT_DOUBLE_EQ(bayes_threshold(d, 2.0), 4.0 / std::sqrt(8.5));
  // No energy above the noise's: every detail goes.
  EXPECT_EQ(bayes_threshold(d, 4.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(bayes_threshold(d, 0.0), 0.0);
}

// SURE(t) of soft thresholding standardised values u at threshold t.
double sure_risk(const std::vector<double>& u, double t) {
  double risk = static_cast<double>(u.size());
  for (const double v : u) {
    if (std::fabs(v) <= t) risk -= 2.0;
    risk += std::min(v * v, t * t);
  }
  return risk;
}

TEST(SureThreshold, MinimisesTheRiskOrFallsBackToUniversal) {
  std::vector<double> work(64);
  // Dense: many large values, so the sparsity test lets SURE choose.
  const std::vector<double> dense = {6.0, -5.5, 4.0, 0.3, -0.2, 7.0, 0.1, -3.0, 5.0, 0.4, -6.5, 2.5};
  const double sigma = 1.0;
  const double t = sure_threshold(dense, sigma, work);
  const double universal = std::sqrt(2.0 * std::log(static_cast<double>(dense.size())));
  ASSERT_LE(t, universal);
  // Brute force over a fine grid: no threshold has a smaller risk.
  for (double grid = 0.0; grid <= universal; grid += 0.001) {
    EXPECT_LE(sure_risk(dense, t), sure_risk(dense, grid) + 1e-12) << "grid " << grid;
  }
  // The chosen threshold is one of the magnitudes (or 0).
  bool found = t == 0.0;
  for (const double v : dense) found = found || std::fabs(v) == t;
  EXPECT_TRUE(found) << t;
  // With sigma 2 the same values standardise to half: the threshold scales.
  std::vector<double> doubled = dense;
  for (double& v : doubled) v *= 2.0;
  EXPECT_DOUBLE_EQ(sure_threshold(doubled, 2.0, work), 2.0 * t);
  // No more energy than noise of sigma 1 has (sum of squares 6.51 < 8):
  // the sparsity test picks the universal threshold of the level.
  const std::vector<double> sparse = {0.3, -0.8, 0.1, 2.0, -0.4, 0.6, 0.2, -1.1};
  EXPECT_DOUBLE_EQ(sure_threshold(sparse, 1.0, work), std::sqrt(2.0 * std::log(8.0)));
}

TEST(LevelLayout, EvenAndOddLengths) {
  LevelLayout layout;
  ASSERT_TRUE(level_layout(8, 2, layout));
  EXPECT_EQ(layout.detail_begin[1], 4);
  EXPECT_EQ(layout.detail_count[1], 4);
  EXPECT_EQ(layout.detail_begin[2], 2);
  EXPECT_EQ(layout.detail_count[2], 2);
  EXPECT_EQ(layout.left_over[1], -1);
  EXPECT_EQ(layout.approximations, 2);
  // n = 7: three pairs, x[6] left in place; the same whether the stage
  // folds x[6] into its sums or leaves it out.
  ASSERT_TRUE(level_layout(7, 1, layout));
  EXPECT_EQ(layout.detail_begin[1], 3);
  EXPECT_EQ(layout.detail_count[1], 3);
  EXPECT_EQ(layout.left_over[1], 6);
  EXPECT_EQ(layout.approximations, 3);
  ASSERT_TRUE(level_layout(1025, 10, layout));
  EXPECT_EQ(layout.left_over[1], 1024);
  EXPECT_EQ(layout.detail_begin[1], 512);
  EXPECT_EQ(layout.detail_begin[10], 1);
  EXPECT_EQ(layout.left_over[2], -1);
  EXPECT_EQ(layout.approximations, 1);
  EXPECT_FALSE(level_layout(8, MAX_LEVELS + 1, layout));
}

class Methods : public ::testing::Test {
 protected:
  std::unique_ptr<MethodWork> work = std::make_unique<MethodWork>();
  MemoryWork engine;
};

TEST_F(Methods, DefaultMethodIsTheToolsShrinkageBitForBit) {
  for (const int n : {64, 101, 1025}) {
    for (const int order : {1, 4}) {
      const auto p = daubechies_coefficients(order);
      const std::vector<double> data = noisy_series(n, 7 + static_cast<std::uint64_t>(n));
      const int levels = level_limit(n);
      const double threshold = threshold_from_noise_sd(n, 0.5);
      std::vector<double> plain = data;
      const MemoryShrink expected = shrink_in_memory(plain, p, levels, threshold, engine);
      std::vector<double> x = data;
      const MethodResult got = shrink_with_method(x, p, levels, 0.5, threshold, ShrinkMethod{}, *work);
      ASSERT_TRUE(expected.ok && got.ok);
      EXPECT_EQ(got.zeroed, expected.zeroed);
      for (std::size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(same_bits(x[i], plain[i])) << n << " " << i;
    }
  }
}

TEST_F(Methods, CycleSpinningIsTheAverageOfTheShiftedRunsInShiftOrder) {
  const auto p = daubechies_coefficients(2);
  for (const int n : {64, 65}) {
    const std::vector<double> data = noisy_series(n, 99);
    const int levels = level_limit(n);
    const double threshold = threshold_from_noise_sd(n, 0.5);
    constexpr int K = 5;
    // By hand: rotate left by s, the plain engine, rotate back, add.
    std::vector<double> sum(data.size(), 0.0);
    for (int s = 0; s < K; ++s) {
      std::vector<double> y(data.size());
      for (std::size_t i = 0; i < y.size(); ++i) y[i] = data[(i + static_cast<std::size_t>(s)) % data.size()];
      ASSERT_TRUE(shrink_in_memory(y, p, levels, threshold, engine).ok);
      for (std::size_t i = 0; i < y.size(); ++i) sum[(i + static_cast<std::size_t>(s)) % data.size()] += y[i];
    }
    ShrinkMethod method;
    method.shifts = K;
    std::vector<double> x = data;
    ASSERT_TRUE(shrink_with_method(x, p, levels, 0.5, threshold, method, *work).ok);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(same_bits(x[i], sum[i] / K)) << n << " " << i;
    // And again: the same bits on a second call with the same work space.
    std::vector<double> again = data;
    ASSERT_TRUE(shrink_with_method(again, p, levels, 0.5, threshold, method, *work).ok);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(same_bits(x[i], again[i]));
  }
  // More shifts than values, or none, are refused.
  std::vector<double> x = noisy_series(8, 1);
  ShrinkMethod method;
  method.shifts = 9;
  EXPECT_FALSE(shrink_with_method(x, p, 3, 1.0, 1.0, method, *work).ok);
  method.shifts = 0;
  EXPECT_FALSE(shrink_with_method(x, p, 3, 1.0, 1.0, method, *work).ok);
  // Deeper than the level limit (1000 values allow 3 levels: 500, 250, 125).
  std::vector<double> thousand = noisy_series(1000, 2);
  EXPECT_TRUE(shrink_with_method(thousand, p, 3, 1.0, 1.0, ShrinkMethod{}, *work).ok);
  EXPECT_FALSE(shrink_with_method(thousand, p, 4, 1.0, 1.0, ShrinkMethod{}, *work).ok);
}

TEST_F(Methods, KeptApproximationsSurviveAThresholdThatZeroesEverything) {
  const auto p = daubechies_coefficients(4);
  // A constant has no details; its approximations carry it all.
  for (const int n : {256, 257}) {
    std::vector<double> x(static_cast<std::size_t>(n), 5.0);
    ShrinkMethod method;
    method.keep_approximations = true;
    ASSERT_TRUE(shrink_with_method(x, p, level_limit(n), 1.0, 1e9, method, *work).ok);
    for (const double v : x) ASSERT_NEAR(v, 5.0, 1e-9) << n;
    std::vector<double> plain(static_cast<std::size_t>(n), 5.0);
    ASSERT_TRUE(shrink_with_method(plain, p, level_limit(n), 1.0, 1e9, ShrinkMethod{}, *work).ok);
    for (const double v : plain) ASSERT_EQ(v, 0.0);
  }
}

TEST_F(Methods, EveryRuleDenoisesAndSigmaPerLevelFollowsColouredNoise) {
  const auto p = daubechies_coefficients(4);
  const int n = 1024;
  Random random{5};
  std::vector<double> clean(n), noisy(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    clean[static_cast<std::size_t>(i)] = 4.0 * std::sin(6.0 * t) + (t > 0.6 ? 3.0 : 0.0);
    noisy[static_cast<std::size_t>(i)] = clean[static_cast<std::size_t>(i)] + random.next_gaussian();
  }
  auto error = [&](const std::vector<double>& x) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
      const double d = x[static_cast<std::size_t>(i)] - clean[static_cast<std::size_t>(i)];
      sum += d * d;
    }
    return std::sqrt(sum / n);
  };
  const double noisy_error = error(noisy);
  for (const ThresholdRule rule : {ThresholdRule::universal, ThresholdRule::bayes, ThresholdRule::sure}) {
    for (const bool soft : {false, true}) {
      ShrinkMethod method;
      method.keep_approximations = true;
      method.rule = rule;
      method.soft = soft;
      method.shifts = 4;
      std::vector<double> x = noisy;
      ASSERT_TRUE(shrink_with_method(x, p, 6, 1.0, threshold_from_noise_sd(n, 1.0), method, *work).ok);
      EXPECT_LT(error(x), 0.5 * noisy_error) << static_cast<int>(rule) << " soft " << soft;
    }
  }
  // Per level: each level's details thresholded at their own sigma. Noise
  // of sd 1 on the finest level only (a high-pass colour): the universal
  // rule with one sigma of 0.1 keeps most of it, per level removes it.
  std::vector<double> coloured = clean;
  for (std::size_t i = 0; i + 1 < coloured.size(); i += 2) {
    const double e = random.next_gaussian() / std::sqrt(2.0);
    coloured[i] += e;
    coloured[i + 1] -= e;
  }
  ShrinkMethod method;
  method.keep_approximations = true;
  std::vector<double> one_sigma = coloured;
  ASSERT_TRUE(shrink_with_method(one_sigma, p, 6, 0.1, threshold_from_noise_sd(n, 0.1), method, *work).ok);
  method.sigma_per_level = true;
  std::vector<double> per_level = coloured;
  ASSERT_TRUE(shrink_with_method(per_level, p, 6, 0.1, threshold_from_noise_sd(n, 0.1), method, *work).ok);
  EXPECT_LT(error(per_level), 0.7 * error(one_sigma));
}

TEST(BestMethod, ExpandsToKeptApproximationsAndThirtyTwoShifts) {
  const ShrinkMethod best = best_method(2048);
  EXPECT_EQ(best.shifts, BEST_SHIFTS);
  EXPECT_EQ(BEST_SHIFTS, 32);
  EXPECT_TRUE(best.keep_approximations);
  EXPECT_EQ(best.rule, ThresholdRule::universal);
  EXPECT_FALSE(best.soft);
  EXPECT_FALSE(best.sigma_per_level);
  EXPECT_EQ(best_method(10).shifts, 10);  // never more shifts than values
  EXPECT_EQ(best_method(1).shifts, 1);
}

// No state outside the work space: series worked at once on two threads,
// each with its own MethodWork, give the bits of the same series worked one
// after the other.
TEST(MethodThreads, SameBitsOnAnyNumberOfThreads) {
  const auto p = daubechies_coefficients(4);
  const int n = 1025;
  const std::vector<double> first = noisy_series(n, 11);
  const std::vector<double> second = noisy_series(n, 12);
  const ShrinkMethod method = best_method(n);
  const double threshold = threshold_from_noise_sd(n, 0.5);
  auto run = [&](std::vector<double>& x, MethodWork& work) {
    return shrink_with_method(x, p, level_limit(n), 0.5, threshold, method, work).ok;
  };
  auto work_a = std::make_unique<MethodWork>();
  auto work_b = std::make_unique<MethodWork>();
  std::vector<double> serial_a = first, serial_b = second;
  ASSERT_TRUE(run(serial_a, *work_a));
  ASSERT_TRUE(run(serial_b, *work_a));
  std::vector<double> threaded_a = first, threaded_b = second;
  bool ok_a = false, ok_b = false;
  std::thread a([&] { ok_a = run(threaded_a, *work_a); });
  std::thread b([&] { ok_b = run(threaded_b, *work_b); });
  a.join();
  b.join();
  ASSERT_TRUE(ok_a && ok_b);
  for (std::size_t i = 0; i < serial_a.size(); ++i) {
    ASSERT_TRUE(same_bits(serial_a[i], threaded_a[i])) << i;
    ASSERT_TRUE(same_bits(serial_b[i], threaded_b[i])) << i;
  }
}

}  // namespace
}  // namespace dorvenk
