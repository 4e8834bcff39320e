// The robust noise estimate: the quantile by hand, the periodogram of pure
// noise, and the goal on a small seeded family: within 10 % of the true
// sigma where the MAD of the finest details is off by large factors (high
// sines, sums of sines, a chirp) and where it is right (jumps, ramps).
#include "estimate/robust_noise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "coefs/daubechies_table.hpp"
#include "seeded_random.hpp"

namespace dorvenk {
namespace {

using test_support::Random;

TEST(SampleQuantile, InterpolatesBetweenOrderStatistics) {
  std::vector<double> v = {5, 1, 4, 2, 3};
  EXPECT_DOUBLE_EQ(sample_quantile(v, 0.2), 1.8);  // position 0.8 between 1 and 2
  v = {5, 1, 4, 2, 3};
  EXPECT_DOUBLE_EQ(sample_quantile(v, 0.5), 3.0);
  v = {5, 1, 4, 2, 3};
  EXPECT_DOUBLE_EQ(sample_quantile(v, 1.0), 5.0);
  v = {7};
  EXPECT_DOUBLE_EQ(sample_quantile(v, 0.2), 7.0);
}

struct Family {
  const char* name;
  double (*f)(double t, double i);
  bool mad_fails;  // the MAD reads more than 50 % high
};

constexpr double PI = 3.14159265358979323846;

const Family FAMILY[] = {
    {"pure noise", [](double, double) { return 0.0; }, false},
    {"step", [](double t, double) { return t < 0.4 ? -7.0 : 7.0; }, false},
    {"ramp", [](double t, double) { return 20.0 * (t < 0.37 ? t : t - 1.0); }, false},
    {"low sine", [](double t, double) { return 10.0 * std::sin(2 * PI * 8 * t); }, false},
    {"high sine", [](double, double i) { return 10.0 * std::sin(2 * PI * 0.3 * i); }, true},
    {"sum of sines",
     [](double, double i) {
       return 6.0 * (std::sin(2 * PI * 0.02 * i) + 0.7 * std::sin(2 * PI * 0.11 * i) + 0.5 * std::sin(2 * PI * 0.37 * i));
     },
     true},
    {"chirp", [](double t, double i) { return 10.0 * std::sin(2 * PI * 0.225 * t * i); }, true},
};

TEST(RobustNoise, WithinTenPercentWhereTheMadFails) {
  const auto p = daubechies_coefficients(4);
  auto work = std::make_unique<RobustWork>();
  constexpr int n = 4096;
  for (const double sigma : {0.5, 2.0}) {
    Random random{4096};
    for (const Family& family : FAMILY) {
      std::vector<double> x(n);
      for (int i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] =
            family.f(static_cast<double>(i) / n, static_cast<double>(i)) + sigma * random.next_gaussian();
      }
      const RobustEstimate estimate = estimate_noise_robust(x, p, *work);
      ASSERT_EQ(estimate.status, MadStatus::ok);
      EXPECT_NEAR(estimate.sigma / sigma, 1.0, 0.1) << family.name << " sigma " << sigma;
      EXPECT_LE(estimate.sigma, estimate.mad);
      if (family.mad_fails) {
        EXPECT_GT(estimate.mad / sigma, 1.5) << family.name << " sigma " << sigma;
      }
      // The same bits again.
      const RobustEstimate again = estimate_noise_robust(x, p, *work);
      EXPECT_EQ(again.sigma, estimate.sigma);
    }
  }
}

TEST(RobustNoise, ShortSeriesTakeTheMadAndFailuresPassThrough) {
  const auto p = daubechies_coefficients(2);
  auto work = std::make_unique<RobustWork>();
  Random random{3};
  std::vector<double> x(100);
  for (double& v : x) v = random.next_gaussian();
  const RobustEstimate short_one = estimate_noise_robust(x, p, *work);
  EXPECT_EQ(short_one.source, RobustSource::mad);
  EXPECT_EQ(short_one.spectrum, 0.0);
  EXPECT_EQ(short_one.sigma, short_one.mad);
  // A straight line: no noise at all, and no periodogram ordinate to speak.
  std::vector<double> line(1000);
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = 0.25 * static_cast<double>(i);
  EXPECT_LT(estimate_noise_robust(line, p, *work).sigma, 1e-9);
  std::vector<double> one = {1.0};
  EXPECT_EQ(estimate_noise_robust(one, p, *work).status, MadStatus::too_few);
}

}  // namespace
}  // namespace dorvenk
