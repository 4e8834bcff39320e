// A noise level that survives oscillating signals: the smallest of
// estimates that fail in different places.
//
// 1. The MAD of the finest wavelet details (estimate_noise_mad): right for
//    piecewise-smooth signals, whose finest details are noise except near
//    a few jumps; wrong by large factors for a sine, a sum of sines or a
//    chirp with energy at high frequencies, which fills the finest details.
// 2. A low quantile of the short-time periodogram, for each segment length
//    W of SPECTRUM_WINDOWS that the series holds at least twice: the series
//    is cut into segments of W values, half overlapping; each segment loses
//    its least-squares line, is tapered by the 4-term Blackman-Harris window
//    w (side lobes below -92 dB, so a large sine leaks into few ordinates)
//    and gives the periodogram ordinates
//      I_k = |sum_t w_t y_t e^(-2 pi i k t / W)|^2 / sum_t w_t^2
//    at k = 4 .. W/2-4, away from the mean, the line and Nyquist, where the
//    taper keeps the real and imaginary parts of noise independent. For
//    white Gaussian noise of standard deviation sigma each ordinate is
//    sigma^2 times an Exp(1) variable, whose SPECTRUM_QUANTILE quantile is
//    -ln(1 - SPECTRUM_QUANTILE), so sigma^2 = quantile(I) / -ln(1 - q).
//    A sine, a sum of a few sines, or a chirp over one segment is narrow-
//    band: it raises a few ordinates of each segment and leaves a low
//    quantile alone. Long segments resolve close sines, short ones follow
//    fast chirps; each reads high where its segments cannot separate the
//    signal from the noise.
//
// Every estimate reads high when the signal leaks in, and all are close to
// sigma on pure noise, so the smallest follows the one the signal leaves
// alone. (Their minimum reads a little low on pure noise: about 1 % at
// n = 4096, 3 % at n = 1024.)
//
// Every sum runs in a fixed order, the trigonometric values are literals,
// and the quantiles are selections, so the estimate is the same bits on
// every machine. Nothing here reads a file or prints.
#pragma once

#include <array>
#include <span>

#include "estimate/mad_noise.hpp"
#include "limits/limits.hpp"

namespace dorvenk {

// The segment lengths of the short-time periodograms; a length is used
// when the series holds at least two segments of it.
inline constexpr int SPECTRUM_WINDOWS[] = {64, 128, 256};
inline constexpr int LONGEST_SPECTRUM_WINDOW = 256;
// The quantile of the ordinates, and -ln(1 - it), the same quantile of an
// Exp(1) variable.
inline constexpr double SPECTRUM_QUANTILE = 0.2;
inline constexpr double EXP_QUANTILE = 0.22314355131420976;

struct RobustWork {
  MadWork mad;
  // Fewer than W/2 ordinates per segment, fewer than 2 n / W segments.
  std::array<double, MAX_DATA> ordinates;
};

enum class RobustSource { mad, spectrum };

struct RobustEstimate {
  MadStatus status = MadStatus::ok;
  double sigma = 0.0;     // the estimate, when status is ok
  double mad = 0.0;       // the MAD estimate alone
  double spectrum = 0.0;  // the smallest periodogram estimate (0: too short)
  RobustSource source = RobustSource::mad;
};

// The periodogram estimate for segments of `window` values (one of
// SPECTRUM_WINDOWS) of samples[0..n-1]; 0 when n < 2 * window.
double estimate_noise_spectrum(std::span<const double> samples, int window, std::span<double> ordinates);

// The value at q (0 <= q <= 1) of the sorted values, interpolated between
// the two order statistics around q * (m - 1); `values` is reordered.
double sample_quantile(std::span<double> values, double q);

// min(MAD estimate with the scaling filter p, the periodogram estimates);
// the MAD alone for series shorter than 2 * SPECTRUM_WINDOWS[0]. Fails as
// estimate_noise_mad fails.
RobustEstimate estimate_noise_robust(std::span<const double> samples, std::span<const double> p, RobustWork& work);

}  // namespace dorvenk
