// What a scratch file gives back for a value: its "%.12lf" text read again,
// through the C library, or computed without the text (fast enough for
// tests that model whole engine runs in memory).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dorvenk::test_support {

// The value a scratch file gives back for v: its "%.12lf" text, read again.
inline double through_text(double v) {
  char text[512];
  std::snprintf(text, sizeof text, "%.12f", v);
  return std::strtod(text, nullptr);
}

// The same value without the text: "%.12lf" writes D, the exact v * 10^12
// rounded to an integer (ties to even), and reading the text back gives the
// double nearest to D / 10^12, which the IEEE division of D by the exact
// 1e12 gives too while D fits 53 bits. fma yields the rounding error of
// v * 1e12, so D is rounded from the exact product. Larger magnitudes,
// infinities and NaN go through the text.
inline double scratch_round(double v) {
  if (!(std::fabs(v) < 4096)) return through_text(v);
  const double scaled = v * 1e12;
  const double error = std::fma(v, 1e12, -scaled);  // scaled + error = v * 10^12
  double d = std::nearbyint(scaled);
  const double fraction = scaled - d;  // exact, in [-0.5, 0.5]
  if (fraction == 0.5 && error > 0) d += 1;
  if (fraction == -0.5 && error < 0) d -= 1;
  return d / 1e12;
}

}  // namespace dorvenk::test_support
