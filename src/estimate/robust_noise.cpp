#include "estimate/robust_noise.hpp"

#include <algorithm>
#include <cmath>

namespace dorvenk {
namespace {

// cos(2 pi j / 256) for j = 0 .. 64, the quarter wave; literals (computed in
// 40-digit arithmetic, rounded to the nearest double), so that no maths
// library's rounding enters the estimate.
constexpr double QUARTER_COS[65] = {
1.0,
    0.9996988186962042,
    0.9987954562051724,
    0.9972904566786902,
    0.9951847266721969,
    0.99247953459871,
    0.989176509964781,
    0.9852776423889412,
    0.9807852804032304,
    0.9757021300385286,
    0.970031253194544,
    0.9637760657954398,
    0.9569403357322088,
    0.9495281805930367,
    0.9415440651830208,
    0.9329927988347388,
    0.9238795325112867,
    0.9142097557035307,
    0.9039892931234433,
    0.8932243011955153,
    0.881921264348355,
    0.8700869911087115,
    0.8577286100002721,
    0.8448535652497071,
    0.8314696123025452,
    0.8175848131515837,
    0.8032075314806449,
    0.7883464276266062,
    0.773010453362737,
    0.7572088465064846,
    0.7409511253549591,
    0.7242470829514669,
    0.7071067811865476,
    0.6895405447370669,
    0.6715589548470184,
    0.6531728429537768,
    0.6343932841636455,
    0.6152315905806268,
    0.5956993044924334,
    0.5758081914178453,
    0.5555702330196022,
    0.5349976198870973,
    0.5141027441932218,
    0.49289819222978404,
    0.47139673682599764,
    0.4496113296546066,
    0.4275550934302821,
    0.40524131400498986,
    0.3826834323650898,
    0.35989503653498817,
    0.33688985339222005,
    0.31368174039889146,
    0.2902846772544624,
    0.26671275747489837,
    0.2429801799032639,
    0.2191012401568698,
    0.19509032201612828,
    0.17096188876030122,
    0.14673047445536175,
    0.1224106751992162,
    0.0980171403295606,
    0.07356456359966743,
    0.049067674327418015,
    0.024541228522912288,
    0.0
};
constexpr int TABLE = 4 * 64;  // the points of the full wave
static_assert(LONGEST_SPECTRUM_WINDOW <= TABLE && TABLE % LONGEST_SPECTRUM_WINDOW == 0);

// cos(2 pi m / 256) for any m >= 0.
constexpr double cos_table(int m) {
  m %= TABLE;
  if (m <= 64) return QUARTER_COS[m];
  if (m <= 128) return -QUARTER_COS[128 - m];
  if (m <= 192) return -QUARTER_COS[m - 128];
  return QUARTER_COS[256 - m];
}
// sin(2 pi m / 256) = cos(2 pi (m - 64) / 256).
constexpr double sin_table(int m) { return cos_table(m + 3 * 64); }

// The 4-term Blackman-Harris window's coefficients.
constexpr double BH0 = 0.35875;
constexpr double BH1 = 0.48829;
constexpr double BH2 = 0.14128;
constexpr double BH3 = 0.01168;
// Its squares have harmonics up to 6, so frequencies below 4 and above
// W/2 - 4 are left out.
constexpr int EDGE_BINS = 4;

}  // namespace

double sample_quantile(std::span<double> values, double q) {
  const std::size_t m = values.size();
  const double position = q * static_cast<double>(m - 1);
  const auto lower = static_cast<std::size_t>(position);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lower), values.end());
  const double low = values[lower];
  if (lower + 1 >= m) return low;
  // Everything after `lower` is at least `low`: the next order statistic is
  // the smallest of them.
  const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(lower + 1), values.end());
  const double fraction = position - static_cast<double>(lower);
  return low + fraction * (high - low);
}

double estimate_noise_spectrum(std::span<const double> samples, int window, std::span<double> ordinates) {
  const int n = static_cast<int>(samples.size());
  if (window < 16 || window > LONGEST_SPECTRUM_WINDOW || TABLE % window != 0 || n < 2 * window) return 0.0;
  const int stride = TABLE / window;  // table steps per sample at frequency 1
  std::array<double, LONGEST_SPECTRUM_WINDOW> taper{};
  std::array<double, LONGEST_SPECTRUM_WINDOW> y{};
  double taper_energy = 0.0;
  for (int t = 0; t < window; ++t) {
    const double w = BH0 - BH1 * cos_table(stride * t) + BH2 * cos_table(2 * stride * t) -
                     BH3 * cos_table(3 * stride * t);
    taper[static_cast<std::size_t>(t)] = w;
    taper_energy += w * w;
  }
  // Centred time t - (W-1)/2 and the sum of its squares, for the line.
  const double centre = (window - 1) / 2.0;
  double time_energy = 0.0;
  for (int t = 0; t < window; ++t) time_energy += (t - centre) * (t - centre);
  std::size_t count = 0;
  for (int start = 0; start + window <= n; start += window / 2) {
    const double* segment = samples.data() + start;
    double mean = 0.0;
    double slope = 0.0;
    for (int t = 0; t < window; ++t) {
      mean += segment[t];
      slope += (t - centre) * segment[t];
    }
    mean /= window;
    slope /= time_energy;
    for (int t = 0; t < window; ++t) {
      const auto i = static_cast<std::size_t>(t);
      y[i] = (segment[t] - mean - slope * (t - centre)) * taper[i];
    }
    for (int k = EDGE_BINS; k <= window / 2 - EDGE_BINS; ++k) {
      double re = 0.0;
      double im = 0.0;
      for (int t = 0; t < window; ++t) {
        const int m = (stride * k * t) % TABLE;
        re += y[static_cast<std::size_t>(t)] * cos_table(m);
        im += y[static_cast<std::size_t>(t)] * sin_table(m);
      }
      ordinates[count++] = (re * re + im * im) / taper_energy;
    }
  }
  return std::sqrt(sample_quantile(ordinates.first(count), SPECTRUM_QUANTILE) / EXP_QUANTILE);
}

RobustEstimate estimate_noise_robust(std::span<const double> samples, std::span<const double> p, RobustWork& work) {
  RobustEstimate estimate;
  const MadEstimate mad = estimate_noise_mad(samples, p, work.mad);
  estimate.status = mad.status;
  if (mad.status != MadStatus::ok) return estimate;
  estimate.mad = mad.sigma;
  estimate.sigma = mad.sigma;
  for (const int window : SPECTRUM_WINDOWS) {
    const double spectrum = estimate_noise_spectrum(samples, window, work.ordinates);
    // A periodogram of exact zeros (a noise-free stretch) or of values too
    // large for its sums says nothing: the MAD stands.
    if (!(spectrum > 0.0) || !std::isfinite(spectrum)) continue;
    if (estimate.spectrum == 0.0 || spectrum < estimate.spectrum) estimate.spectrum = spectrum;
    if (spectrum < estimate.sigma) {
      estimate.sigma = spectrum;
      estimate.source = RobustSource::spectrum;
    }
  }
  return estimate;
}

}  // namespace dorvenk
