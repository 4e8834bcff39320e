/*
 * Denoises a series by wavelet shrinkage under a chosen method. shrink_with_method checks the
 * arguments, builds the level layout and the filter pair, then runs shrink_once for each shift:
 * decompose in place, threshold band by band through shrink_levels, reconstruct. With several
 * shifts, each circularly shifted copy is denoised and added back at its original places into a
 * running sum, and the sums are divided by the shift count. level_threshold picks each level's
 * threshold from the rule and, optionally, the level's own sigma; every buffer comes from the
 * caller's MethodWork and is reused across shifts.
 */
#include "wavelet/methods.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "wavelet/rules.hpp"
#include "wavelet/stages.hpp"

namespace dorvenk {
namespace {

// Thresholds one band with the chosen kind; returns how many became 0.
int apply_threshold(std::span<double> band, double threshold, bool soft) {
  return soft ? soft_threshold(band, threshold) : hard_threshold(band, threshold);
}

// The threshold of detail level t under the method, for `details` of it.
double level_threshold(std::span<const double> details, int n, double sigma, double threshold, const ShrinkMethod& method,
                       std::span<double> scratch) {
  // A level gets its own sigma only when that is enabled and it has at least MIN_LEVEL_DETAILS
  // details; otherwise every rule uses the caller's sigma.
  const bool own_sigma = method.sigma_per_level && details.size() >= static_cast<std::size_t>(MIN_LEVEL_DETAILS);
  if (own_sigma) sigma = level_sigma(details, scratch);
  switch (method.rule) {
    case ThresholdRule::bayes:
      return bayes_threshold(details, sigma);
    case ThresholdRule::sure:
      return sure_threshold(details, sigma, scratch);
    case ThresholdRule::universal:
      break;
  }
  // Under the universal rule an own sigma gives sqrt(2 ln n) * sigma_t with n the whole series
  // length, not the band's; without one the caller's threshold is used unchanged.
  return own_sigma ? threshold_from_noise_sd(n, sigma) : threshold;
}

// Thresholds the decomposed series x by the method; returns the zero count.
int shrink_levels(std::span<double> x, const LevelLayout& layout, double sigma, double threshold,
                  const ShrinkMethod& method, std::span<double> scratch) {
  const int n = static_cast<int>(x.size());
  // The plain method thresholds every value in one hard pass with the one threshold,
  // approximations and left-over values included.
  if (is_plain(method)) return hard_threshold(x, threshold);
  int zeroed = 0;
  const auto levels = static_cast<std::size_t>(layout.levels);
  for (std::size_t t = 1; t <= levels; ++t) {
    const auto band = x.subspan(static_cast<std::size_t>(layout.detail_begin[t]),
                                static_cast<std::size_t>(layout.detail_count[t]));
    // A stage over one value has no details; skipping it also keeps bayes_threshold from dividing
    // by a zero count.
    if (band.empty()) continue;
    const double level = level_threshold(band, n, sigma, threshold, method, scratch);
    zeroed += apply_threshold(band, level, method.soft);
  }
  // Approximations and left-over values that are not kept get the caller's threshold, never a
  // level's.
  if (!method.keep_approximations) {
    zeroed += apply_threshold(x.first(static_cast<std::size_t>(layout.approximations)), threshold, method.soft);
    for (std::size_t t = 1; t <= levels; ++t) {
      // -1 marks a stage whose input length was even.
      if (layout.left_over[t] >= 0) {
        zeroed += apply_threshold(x.subspan(static_cast<std::size_t>(layout.left_over[t]), 1), threshold,
                                  method.soft);
      }
    }
  }
  return zeroed;
}

// One pass: decompose, threshold, reconstruct, all in place.
bool shrink_once(std::span<double> x, std::span<const double> p, std::span<const double> q,
                 const LevelLayout& layout, double sigma, double threshold, const ShrinkMethod& method, MethodWork& work,
                 int& zeroed) {
  if (!decompose_in_memory(x, p, q, layout.levels, work.engine)) return false;
  // n values of scratch are enough for level_sigma and sure_threshold, whose bands are shorter
  // than the series.
  zeroed = shrink_levels(x, layout, sigma, threshold, method, std::span<double>(work.scratch.data(), x.size()));
  return reconstruct_in_memory(x, p, q, layout.levels, work.engine);
}

}  // namespace

bool is_plain(const ShrinkMethod& method) {
  return method.shifts == 1 && !method.keep_approximations && method.rule == ThresholdRule::universal &&
         !method.soft && !method.sigma_per_level;
}

ShrinkMethod best_method(int n) {
  ShrinkMethod method;
  // For example n = 10 gives 10 shifts, n = 0 gives 1, n = 100 gives BEST_SHIFTS.
  method.shifts = n < BEST_SHIFTS ? (n < 1 ? 1 : n) : BEST_SHIFTS;
  method.keep_approximations = true;
  method.rule = ThresholdRule::universal;
  method.soft = false;
  return method;
}

bool level_layout(int n, int levels, LevelLayout& layout) {
  // levels is bounded by MAX_LEVELS because the layout arrays hold MAX_LEVELS + 1 entries, indexed
  // from 1.
  if (levels < 0 || levels > MAX_LEVELS || n < 0) return false;
  layout = LevelLayout{};
  layout.levels = levels;
  int r = n;
  for (int t = 1; t <= levels; ++t) {
    const int half = r / 2;
    layout.detail_begin[static_cast<std::size_t>(t)] = half;
    layout.detail_count[static_cast<std::size_t>(t)] = half;
    // For n = 11 over 2 levels: stage 1 puts details at [5, 10) and leaves index 10; stage 2 over
    // 5 values puts details at [2, 4) and leaves index 4; 2 approximations remain.
    layout.left_over[static_cast<std::size_t>(t)] = r % 2 != 0 ? r - 1 : -1;
    r = half;
  }
  layout.approximations = r;
  return true;
}

int soft_threshold(std::span<double> x, double threshold) {
  int zeroed = 0;
  for (double& v : x) {
    if (std::fabs(v) >= threshold) {
      v = v > 0.0 ? v - threshold : v + threshold;
      // A magnitude exactly equal to the threshold lands on 0; storing +0.0 gives one sign for
      // every zero, and it counts as zeroed. NaN fails the comparison and is zeroed in the else
      // branch.
      if (v == 0.0) {
        v = 0.0;
        ++zeroed;
      }
    } else {
      v = 0.0;
      ++zeroed;
    }
  }
  return zeroed;
}

double bayes_threshold(std::span<const double> details, double sigma) {
  // A zero threshold leaves every value unchanged under soft thresholding.
  if (sigma == 0.0) return 0.0;
  double sum = 0.0;
  for (const double d : details) sum += d * d;
  const double variance = sum / static_cast<double>(details.size());
  const double signal_variance = variance - sigma * sigma;
  // The negated test also catches a NaN variance; infinity zeroes the whole level.
  if (!(signal_variance > 0.0)) return std::numeric_limits<double>::infinity();
  return sigma * sigma / std::sqrt(signal_variance);
}

double sure_threshold(std::span<const double> details, double sigma, std::span<double> work) {
  const std::size_t m = details.size();
  if (m == 0 || sigma == 0.0) return 0.0;
  const double count = static_cast<double>(m);
  // In standardised units and from the level's own count m, not n.
  const double universal = std::sqrt(2.0 * std::log(count));
  // Squared standardised magnitudes, sorted: SURE at t = |u|_(k) needs the
  // k smallest squares summed and the count of the others.
  const auto squares = work.first(m);
  double energy = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double u = details[i] / sigma;
    squares[i] = u * u;
    energy += squares[i];
  }
  // The sparsity test of the hybrid rule: too little energy above the
  // noise's for SURE's estimate of the risk to be trusted.
  const double log2m = std::log2(count);
  // For m = 64 the bound is 6 * sqrt(6) / 8, about 1.84, so the mean square minus 1 must exceed
  // that for SURE to be used.
  if ((energy - count) / count <= log2m * std::sqrt(log2m) / std::sqrt(count)) return sigma * universal;
  std::sort(squares.begin(), squares.end());
  double best_risk = std::numeric_limits<double>::infinity();
  double best_square = 0.0;
  double below = 0.0;  // sum of the k smallest squares
  for (std::size_t k = 1; k <= m; ++k) {
    const double t2 = squares[k - 1];
    below += t2;
    // Sorted, the first k squares are the ones at or below t2, each contributing u^2, and the
    // other m - k contribute t2; strict < keeps the smallest t on a tie.
    const double risk = count - 2.0 * static_cast<double>(k) + below + static_cast<double>(m - k) * t2;
    if (risk < best_risk) {
      best_risk = risk;
      best_square = t2;
    }
  }
  return sigma * std::min(std::sqrt(best_square), universal);
}

double level_sigma(std::span<const double> details, std::span<double> work) {
  if (details.empty()) return 0.0;
  const auto magnitudes = work.first(details.size());
  // Copied so that median_magnitude can reorder and take magnitudes without touching the details.
  std::copy(details.begin(), details.end(), magnitudes.begin());
  return median_magnitude(magnitudes) / NORMAL_QUARTILE;
}

MethodResult shrink_with_method(std::span<double> x, std::span<const double> p, int levels, double sigma,
                                double threshold, const ShrinkMethod& method, MethodWork& work) {
  MethodResult result;
  const std::size_t n = x.size();
  LevelLayout layout;
  // level_layout runs only after levels has passed level_limit; shifts may not exceed n unless n
  // is 0.
  if (n > static_cast<std::size_t>(MAX_DATA) || p.size() < 2 || p.size() > static_cast<std::size_t>(MAX_TAPS) ||
      method.shifts < 1 || method.shifts > MAX_SHIFTS || (n > 0 && static_cast<std::size_t>(method.shifts) > n) ||
      levels > level_limit(static_cast<int>(n)) || !level_layout(static_cast<int>(n), levels, layout)) {
    result.ok = false;
    return result;
  }
  const std::span<double> q(work.engine.q.data(), p.size());
  build_filter_pair(p, q);
  if (method.shifts == 1) {
    result.ok = shrink_once(x, p, q, layout, sigma, threshold, method, work, result.zeroed);
    return result;
  }
  // Cycle spinning: shift s denoises y[i] = x[(i + s) mod n] and adds its
  // result back at the original places, shifts in increasing order, each
  // value's sum from 0.0.
  const std::span<double> shifted(work.shifted.data(), n);
  const std::span<double> sum(work.sum.data(), n);
  std::fill(sum.begin(), sum.end(), 0.0);
  for (std::size_t s = 0; s < static_cast<std::size_t>(method.shifts); ++s) {
    // Rotation: for n = 5, s = 2, shifted holds x2 x3 x4 x0 x1.
    std::copy(x.begin() + static_cast<std::ptrdiff_t>(s), x.end(), shifted.begin());
    std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(s), shifted.begin() + static_cast<std::ptrdiff_t>(n - s));
    int zeroed = 0;
    if (!shrink_once(shifted, p, q, layout, sigma, threshold, method, work, zeroed)) {
      result.ok = false;
      return result;
    }
    // Only the unshifted pass's zero count is reported.
    if (s == 0) result.zeroed = zeroed;
    // Original index j = i + s (mod n) holds shifted[i].
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t j = i + s;
      if (j >= n) j -= n;
      sum[j] += shifted[i];
    }
  }
  const double shifts = static_cast<double>(method.shifts);
  // x is written only after every shift succeeded; a failing shift returns with x as it came in.
  for (std::size_t j = 0; j < n; ++j) x[j] = sum[j] / shifts;
  return result;
}

}  // namespace dorvenk
