// The orthonormality check of a scaling filter: every built-in filter
// passes; a typo, a shifted answer or a NaN fails.
#include "wavelet/filter_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "coefs/daubechies_table.hpp"
#include "limits/limits.hpp"

namespace dorvenk {
namespace {

// Each order from 1 to MAX_N is checked, and a failure prints both sums so the kind of defect can
// be seen.
TEST(FilterCheck, EveryBuiltInFilterFits) {
  for (int order = 1; order <= MAX_N; ++order) {
    const auto p = daubechies_coefficients(order);
    const FilterSums sums = filter_sums(p);
    EXPECT_TRUE(filter_sums_fit(sums)) << "order " << order << ": " << sums.sum << ", " << sums.sum_of_squares;
  }
}

TEST(FilterCheck, BrokenFiltersDoNotFit) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::vector<double> p;
  };
  // In the third case the sum is 1 + 1 - h + (h - 2 + 2h) = 2h = sqrt(2), as it should be, but the
  // squares add to far more than 1.
  const Case cases[] = {
      {"a dropped digit", {0.482962913, 0.836516303, 0.22414386, -0.129409522}},
      {"answers shifted by one prompt", {0.5, 0.4829629131445341, 0.8365163037378079, 0.2241438680420134}},
      {"sum right, squares wrong", {1.0, 1.0, -h, h - 2.0 + 2.0 * h}},
      {"a NaN", {h, std::numeric_limits<double>::quiet_NaN()}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(filter_sums_fit(filter_sums(c.p))) << c.what;
  }
  // The two-tap filter {h, h} has sum 2h = sqrt(2) and squares 0.5 + 0.5 = 1, so it fits.
  EXPECT_TRUE(filter_sums_fit(filter_sums(std::vector<double>{h, h})));
}

TEST(FilterCheck, SumsRunInIncreasingOrder) {
  // Added left to right, 1e16 + 1 rounds back to 1e16, because doubles there are 2 apart. The
  // total is then 0 + 1 = 1, while a different order could give 2.
  const std::vector<double> p = {1e16, 1.0, -1e16, 1.0};
  const FilterSums sums = filter_sums(p);
  EXPECT_EQ(sums.sum, ((0.0 + 1e16) + 1.0 - 1e16) + 1.0);
}

}  // namespace
}  // namespace dorvenk
