#include "wavelet/rules.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dorvenk {

double threshold_from_noise_sd(int n, double sigma) {
  double t = std::log(static_cast<double>(n));
  t = t + t;
  t = std::sqrt(t);
  return t * sigma;
}

double threshold_from_data_sd(int n, double sd) {
  double t = std::log(static_cast<double>(n));
  t = t + t;
  t = t / n;
  t = std::sqrt(t);
  return t * sd;
}

int level_limit(int n) {
  int v = n;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    v = v / 2;
    count = count + 1;
    if (v % 2 != 0) break;
  }
  return count;
}

double median_magnitude(std::span<double> values) {
  for (double& v : values) v = std::fabs(v);
  const std::size_t count = values.size();
  const std::size_t upper = count / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(upper), values.end());
  const double upper_value = values[upper];
  if (count % 2 == 1) return upper_value;
  // Everything before `upper` is now no larger than it: the lower middle
  // value is the largest of them.
  const double lower_value = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(upper));
  // std::midpoint cannot overflow and rounds once.
  return std::midpoint(lower_value, upper_value);
}

}  // namespace dorvenk
