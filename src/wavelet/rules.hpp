// The rules of the shrinkage that depend only on numbers: the thresholds,
// the largest number of levels for a series of n values, and the median of
// magnitudes that turns details into a noise level.
#pragma once

#include <span>

namespace dorvenk {

// sqrt(2 ln n) * sigma, in the fixed order of steps.
double threshold_from_noise_sd(int n, double sigma);

// sqrt(2 ln n / n) * sd, in the fixed order of steps.
double threshold_from_data_sd(int n, double sd);

// The largest number of levels accepted for n values: halvings of n while
// the halved length stays even (n = 1 gives 1, n = 0 gives 0).
int level_limit(int n);

// Phi^-1(0.75), the 0.75 quantile of the standard normal distribution:
// sqrt(2) * erfinv(1/2) = 0.674489750196081743202227014541307185...
// (computed in 50-digit arithmetic; the literal rounds to the nearest
// double, 0x1.5956b87528a49p-1). median(|d|) of Gaussian d is this times sd.
inline constexpr double NORMAL_QUARTILE = 0.674489750196081743202227014541307185;

// Median of |values[i]|; `values` is used as work space and left holding the
// magnitudes in an unspecified order. An odd count gives the middle
// magnitude; an even count the midpoint of the two middle ones (the usual
// sample median). Zeros count like any other value. Expects at least one
// value and no NaN.
double median_magnitude(std::span<double> values);

}  // namespace dorvenk
