// Cost of the shrinkage variants and the robust noise estimate on a
// full-size series (n = 32768, L = 15): the plain method (the tool's
// shrinkage in memory), --best (32 shifts, so about 32 times the plain
// method), the level rules, and the noise estimates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "coefs/daubechies_table.hpp"
#include "estimate/robust_noise.hpp"
#include "seeded_random.hpp"
#include "wavelet/methods.hpp"
#include "wavelet/rules.hpp"

namespace {

constexpr int N_VALUES = 32768;
constexpr int LEVELS = 15;

std::vector<double> noisy_doppler_like() {
  dorvenk::test_support::Random gen{32768};
  std::vector<double> x(N_VALUES);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = (static_cast<double>(i) + 0.5) / N_VALUES;
    x[i] = 7.0 * std::sqrt(t * (1 - t)) * std::sin(2.1 * 3.14159265358979 / (t + 0.05)) + gen.next_gaussian();
  }
  return x;
}

// Arg: 0 plain, 1 --best, 2 kept approximations with 16 shifts and SURE,
// 3 BayesShrink soft with one shift.
void BM_ShrinkWithMethod(benchmark::State& state) {
  const auto p = dorvenk::daubechies_coefficients(4);
  const std::vector<double> data = noisy_doppler_like();
  auto work = std::make_unique<dorvenk::MethodWork>();
  dorvenk::ShrinkMethod method;
  switch (state.range(0)) {
    case 1: method = dorvenk::best_method(N_VALUES); break;
    case 2: method.shifts = 16; method.keep_approximations = true; method.rule = dorvenk::ThresholdRule::sure; break;
    case 3: method.keep_approximations = true; method.rule = dorvenk::ThresholdRule::bayes; method.soft = true; break;
    default: break;
  }
  const double threshold = dorvenk::threshold_from_noise_sd(N_VALUES, 1.0);
  std::vector<double> x;
  for (auto _ : state) {
    x = data;
    benchmark::DoNotOptimize(dorvenk::shrink_with_method(x, p, LEVELS, 1.0, threshold, method, *work));
  }
}
BENCHMARK(BM_ShrinkWithMethod)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Arg: 0 the MAD of the finest details alone, 1 the robust estimate.
void BM_NoiseEstimate(benchmark::State& state) {
  const auto p = dorvenk::daubechies_coefficients(4);
  const std::vector<double> data = noisy_doppler_like();
  auto work = std::make_unique<dorvenk::RobustWork>();
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(dorvenk::estimate_noise_mad(data, p, work->mad));
    } else {
      benchmark::DoNotOptimize(dorvenk::estimate_noise_robust(data, p, *work));
    }
  }
}
BENCHMARK(BM_NoiseEstimate)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
