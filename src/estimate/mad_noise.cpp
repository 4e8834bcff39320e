/*
 * Estimates noise by one periodic decomposition stage of the samples, then divides the median
 * detail magnitude by NORMAL_QUARTILE; the caller's MadWork holds the filter pair and both halves.
 */
#include "estimate/mad_noise.hpp"

#include <algorithm>
#include <cmath>

#include "wavelet/stages.hpp"

namespace dorvenk {

MadEstimate estimate_noise_mad(std::span<const double> samples, std::span<const double> p, MadWork& work) {
  MadEstimate estimate;
  const std::size_t half = samples.size() / 2;
  estimate.details = static_cast<int>(half);
  // Here n is 0 or 1, so half is 0 and there is no detail to take a median of.
  if (half == 0) {
    estimate.status = MadStatus::too_few;
    return estimate;
  }
  const std::span<double> q(work.q.data(), p.size());
  build_filter_pair(p, q);
  const std::span<double> detail(work.detail.data(), half);
  decompose_into(samples, p, q, std::span<double>(work.approx.data(), half), detail);
  // A single infinite or NaN detail makes the whole estimate not_finite before any median is
  // taken.
  for (const double d : detail) {
    if (!std::isfinite(d)) {
      estimate.status = MadStatus::not_finite;
      return estimate;
    }
  }
  estimate.sigma = median_magnitude(detail) / NORMAL_QUARTILE;
  if (!std::isfinite(estimate.sigma)) estimate.status = MadStatus::not_finite;
  return estimate;
}

}  // namespace dorvenk
