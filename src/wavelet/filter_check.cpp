/*
 * Sums a filter's taps and their squares in one pass from index 0, then accepts the filter only
 * when both sums lie within FILTER_SUM_TOLERANCE of sqrt(2) and 1.
 */
#include "wavelet/filter_check.hpp"

#include <cmath>

namespace dorvenk {

FilterSums filter_sums(std::span<const double> p) {
  FilterSums sums;
  for (const double tap : p) {
    sums.sum += tap;
    sums.sum_of_squares += tap * tap;
  }
  return sums;
}

bool filter_sums_fit(const FilterSums& sums) {
  return std::fabs(sums.sum - std::sqrt(2.0)) <= FILTER_SUM_TOLERANCE &&
         std::fabs(sums.sum_of_squares - 1.0) <= FILTER_SUM_TOLERANCE;
}

}  // namespace dorvenk
