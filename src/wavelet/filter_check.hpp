// Whether typed coefficients make a scaling filter of an orthonormal
// wavelet: the taps of such a filter sum to sqrt(2) and their squares sum
// to 1. A typo in one coefficient (a dropped digit, an answer shifted by
// one prompt) breaks both, and the engine would run on a filter that is no
// wavelet at all, so the callers check before they run.
#pragma once

#include <span>

namespace dorvenk {

// How far from the ideal sums a filter may be: the coefficients of the
// built-in table meet both sums to about 1e-15; typed ones with ten or more
// decimals stay well inside this.
inline constexpr double FILTER_SUM_TOLERANCE = 1e-9;

struct FilterSums {
  double sum = 0.0;          // p[0] + ... + p[taps-1], from 0.0 in increasing k
  double sum_of_squares = 0.0;  // p[0]^2 + ... + p[taps-1]^2, the same order
};

[[nodiscard]] FilterSums filter_sums(std::span<const double> p);

// True when |sum - sqrt(2)| and |sum_of_squares - 1| are both at most
// FILTER_SUM_TOLERANCE (false for NaN sums).
[[nodiscard]] bool filter_sums_fit(const FilterSums& sums);

}  // namespace dorvenk
