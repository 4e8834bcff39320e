// Shrinkage variants on the tool's own stages: the same decomposition and
// reconstruction as shrink_in_memory (every stored value rounded like a
// scratch-file value), with a choice of what is thresholded, how, and by how
// much.
//
// - Cycle spinning (Coifman and Donoho, "Translation-invariant de-noising",
//   1995): the series is shifted circularly by s = 0, 1, ..., K-1 places,
//   each shifted copy is denoised, shifted back, and the K results are
//   averaged. A decimated transform denoises a jump differently depending on
//   where it falls against the dyadic grid; the average over shifts removes
//   that dependence and most of the artefacts next to jumps.
// - Kept approximations: the coarsest approximations carry the signal's
//   slow part, many times larger than the noise; thresholding them with the
//   noise threshold can only zero signal, never noise worth removing.
// - Threshold rules, per detail level:
//   universal  sigma * sqrt(2 ln n) (VisuShrink, Donoho and Johnstone 1994),
//              the tool's rule, one threshold for every value;
//   bayes      sigma^2 / sigma_x with sigma_x^2 = max(mean(d^2) - sigma^2, 0)
//              (BayesShrink, Chang, Yu and Vetterli 2000): the threshold
//              that minimises the Bayes risk of soft thresholding for a
//              generalised Gaussian prior on the level's coefficients;
//   sure       the minimiser of Stein's unbiased risk estimate of soft
//              thresholding on the level, with the hybrid rule: the
//              universal threshold of the level where the level is too
//              sparse for SURE to be reliable (SureShrink, Donoho and
//              Johnstone 1995).
// - Soft thresholding: survivors move towards 0 by the threshold (the rule
//   BayesShrink and SureShrink are derived for); hard keeps them as they are.
// - Sigma per level: each level's own noise level, median(|d|) / 0.6745 of
//   its details (Johnstone and Silverman 1997), for noise that is not white:
//   coloured noise has a different standard deviation on every level. A
//   level with fewer than MIN_LEVEL_DETAILS details keeps the one sigma: the
//   median of a handful of coarse details measures the signal, not the
//   noise, and would zero the signal's large-scale shape.
//
// Every sum runs in index order, the K shifted results are added in order of
// the shift, and nothing here uses vector code, so the result is the same
// bits on every machine and with any number of threads working other series.
// Nothing here reads a file or prints.
#pragma once

#include <array>
#include <span>

#include "limits/limits.hpp"
#include "wavelet/memory_engine.hpp"

namespace dorvenk {

// The most decomposition stages a series of MAX_DATA values allows.
inline constexpr int MAX_LEVELS = 32;
// The fewest details from which a level's own sigma is estimated.
inline constexpr int MIN_LEVEL_DETAILS = 32;
// The most shifts of cycle spinning.
inline constexpr int MAX_SHIFTS = MAX_DATA;

enum class ThresholdRule { universal, bayes, sure };

struct ShrinkMethod {
  int shifts = 1;                   // K, from 1 to MAX_SHIFTS and at most n
  bool keep_approximations = false; // leave the coarsest approximations (and
                                    // an odd length's left-over value) alone
  ThresholdRule rule = ThresholdRule::universal;
  bool soft = false;                // soft instead of hard thresholding
  bool sigma_per_level = false;     // each detail level's own sigma
};

// The shifts of --best.
inline constexpr int BEST_SHIFTS = 32;

// What --best expands to for a series of n values, with the noise level
// from the robust estimate (estimate_noise_robust; the caller's part):
// kept approximations, BEST_SHIFTS shifts (n of them for a shorter series),
// the universal rule, hard thresholding. Chosen by the quality benchmark
// (bench/quality, scripts/quality-table): cycle spinning and the robust
// sigma give nearly all of the gain; the level rules and soft thresholding
// cost more on piecewise-smooth signals than they give on oscillating ones.
ShrinkMethod best_method(int n);

// The default ShrinkMethod is the tool's shrinkage: one shift, every value
// thresholded hard with the one threshold.
bool is_plain(const ShrinkMethod& method);

// Where each level's details lie after decompose_in_memory of n values to
// `levels` levels: stage t (1-based) over r_(t-1) values puts its details at
// [r_(t-1)/2, 2*(r_(t-1)/2)) and, with odd r_(t-1), leaves x[r_(t-1)-1] in
// place; the coarsest approximations are [0, r_levels).
struct LevelLayout {
  int levels = 0;
  std::array<int, MAX_LEVELS + 1> detail_begin{};  // index t = 1..levels
  std::array<int, MAX_LEVELS + 1> detail_count{};
  std::array<int, MAX_LEVELS + 1> left_over{};     // the left value of stage t, or -1
  int approximations = 0;                          // r_levels
};

// False when `levels` is not from 0 to MAX_LEVELS.
bool level_layout(int n, int levels, LevelLayout& layout);

// Soft thresholding: every value whose magnitude is not at least `threshold`
// (NaN included) becomes +0.0; every other moves towards 0 by `threshold`.
// Returns how many became 0 this way.
int soft_threshold(std::span<double> x, double threshold);

// sigma^2 / sigma_x, sigma_x^2 = max(sum(d^2)/m - sigma^2, 0) summed in
// index order; +infinity (every value zeroed) when sigma_x is 0, and 0 when
// sigma is 0. `details` must hold at least one value.
double bayes_threshold(std::span<const double> details, double sigma);

// SureShrink's threshold of one level for noise sigma: with u = d / sigma
// over the m details, the universal threshold of the level,
// sigma * sqrt(2 ln m), when sum(u^2)/m - 1 <= (log2 m)^(3/2) / sqrt(m)
// (too sparse for SURE); otherwise sigma times the t in {|u_i|} that
// minimises SURE(t) = m - 2 #{i: |u_i| <= t} + sum(min(u_i^2, t^2)) (the
// smallest such t on a tie), at most the universal one. `work` has room for
// m values. 0 when sigma is 0 or m is 0.
double sure_threshold(std::span<const double> details, double sigma, std::span<double> work);

// median(|d|) / Phi^-1(0.75) of one level's details; `work` room for m.
double level_sigma(std::span<const double> details, std::span<double> work);

// The work space of one series; large (about 1.3 MB): allocate it once.
struct MethodWork {
  MemoryWork engine;
  std::array<double, MAX_DATA> shifted;
  std::array<double, MAX_DATA> sum;
  std::array<double, MAX_DATA> scratch;
};

struct MethodResult {
  bool ok = true;  // false: a value would not read back, or bad arguments
  int zeroed = 0;  // values zeroed in the unshifted pass (shift 0)
};

// The entry the command line calls once per series: denoises x[0..n-1] in
// place (n = x.size()) with the scaling filter p over `levels` levels (at
// most level_limit(n): deeper, a stage would start from an odd length the
// reconstruction does not undo; refused with ok false), by `method`. `sigma` is the noise
// standard deviation for the bayes and sure rules; `threshold` the one
// threshold of the universal rule (sigma * sqrt(2 ln n), or the data rule),
// also used on approximations that are not kept. With sigma_per_level the
// universal rule uses sigma_t * sqrt(2 ln n) on level t and the other rules
// sigma_t in place of sigma, on levels of at least MIN_LEVEL_DETAILS
// details. With the default ShrinkMethod the result is the same
// bits as shrink_in_memory(x, p, levels, threshold).
[[nodiscard]] MethodResult shrink_with_method(std::span<double> x, std::span<const double> p, int levels,
                                              double sigma, double threshold, const ShrinkMethod& method,
                                              MethodWork& work);

}  // namespace dorvenk
