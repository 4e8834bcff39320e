// What the tests of the shrinkage engine share: the fixtures (each test in
// a fresh working directory, since the engine works on fixed file names
// there), the Daubechies filters of the table, seeded series, the engine
// run on a vector, and a reference of the engine's arithmetic written out
// term by term with the C library's conversions.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "coefs/daubechies_table.hpp"
#include "test_support.hpp"
#include "text/messages.hpp"
#include "process/run_files.hpp"
#include "wavelet/rules.hpp"
#include "wavelet/scratch.hpp"
#include "wavelet/shrink.hpp"
#include "wavelet/shrink_internal.hpp"
#include "wavelet/stages.hpp"

namespace dorvenk::engine_test {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A vector position from an int count or index.
constexpr std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// Every test runs in a fresh temporary directory of its own, since the
// engine works on fixed file names in the working directory.
using WaveletDir = test_support::InTempDir;

using WaveletFilter = WaveletDir;
using WaveletDecompose = WaveletDir;
using WaveletReconstruct = WaveletDir;
using WaveletThreshold = WaveletDir;
using WaveletEngine = WaveletDir;
using WaveletRoundTrip = WaveletDir;
using WaveletStages = WaveletDir;
using WaveletScratchFailure = WaveletDir;
using WaveletLock = WaveletDir;

// True when nobody holds a lock on the working directory: a second open
// description of it takes the exclusive lock at once.
inline bool directory_lock_is_free() {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

inline bool entry_exists(const char* name) {
  std::error_code ec;
  return fs::symlink_status(name, ec).type() != fs::file_type::not_found;
}

inline std::vector<double> wavelet_of(const std::vector<double>& p) {
  std::vector<double> q(p.size());
  build_filter_pair(p, q);
  return q;
}

// The coefficient table the engine prints for p: one line per tap k with
// p[k], q[k] and the label k - N of q[k].
inline std::string table_of(const std::vector<double>& p) {
  const std::vector<double> q = wavelet_of(p);
  const int taps = static_cast<int>(p.size());
  std::string table;
  for (int k = 0; k < taps; ++k) fill(table, Encoding::utf8, text::coefficient_line, k, p[ix(k)], k - taps / 2, q[ix(k)]);
  return table;
}

struct Outcome {
  FileFailure failure;
  std::string out;
};

inline Outcome shrink(std::vector<double>& x, const std::vector<double>& p, int levels, double threshold) {
  std::ostringstream out;
  FileFailure failure =
      wavelet_shrink(x, static_cast<int>(x.size()), p, static_cast<int>(p.size()), levels, threshold, out);
  return {failure, out.str()};
}

// Orthonormal Daubechies scaling filters with 2N taps, summing to sqrt(2),
// from the table that dorvenk-coefs prints.
inline std::vector<double> daubechies(int order) {
  const std::span<const double> h = daubechies_coefficients(order);
  return std::vector<double>(h.begin(), h.end());
}

// Largest deviation of p from an orthonormal scaling filter.
inline double orthonormality_defect(const std::vector<double>& p) {
  double worst = 0;
  const std::size_t taps = p.size();
  for (std::size_t m = 0; 2 * m < taps; ++m) {
    double sum = 0;
    for (std::size_t k = 0; k + 2 * m < taps; ++k) sum += p[k] * p[k + 2 * m];
    worst = std::max(worst, std::fabs(m == 0 ? sum - 1 : sum));
  }
  return worst;
}

// n seeded values, uniform in [-scale, scale).
inline std::vector<double> series(int n, long long seed, double scale) {
  test_support::Random rng{static_cast<std::uint64_t>(seed)};
  std::vector<double> x(ix(n));
  for (double& v : x) v = scale * (2 * rng.next_uniform() - 1);
  return x;
}

// The value a scratch file gives back for v: its "%.12lf" text, read again.
inline double through_text(double v) {
  char text[512];
  std::snprintf(text, sizeof text, "%.12f", v);
  return std::strtod(text, nullptr);
}

// The offset of a reconstruction stage: the engine's, the smallest multiple
// of r not below N; or the older rule, N whenever N > r, which is not the
// transpose of the decomposition unless N is a multiple of r.
enum class OffsetRule { multiple_of_r, old_n_above_r };

inline int offset_of(OffsetRule rule, int half, int r) {
  if (rule == OffsetRule::old_n_above_r || r == 0) return half <= r ? r : half;
  int c = r;
  while (c < half) c += r;
  return c;
}

// The period of a decomposition stage's indices: the engine's, that of its
// pairs (r - 1 for an odd r, so x[r-1] stays out of every pair); or the older
// rule, r itself, which folded x[r-1] into the pairs that wrap.
enum class StagePeriod { of_the_pairs, old_whole_length };

// The engine's arithmetic written out term by term: plain remainders for the
// periodic indices, one pair at a time, the C library's conversions for the
// twelve-decimal text.
inline void reference_shrink(std::vector<double>& x, const std::vector<double>& p, int levels, double threshold,
                      OffsetRule rule = OffsetRule::multiple_of_r,
                      StagePeriod period = StagePeriod::of_the_pairs) {
  const int n = static_cast<int>(x.size());
  const int taps = static_cast<int>(p.size());
  const int half = taps / 2;
  std::vector<double> q(p.size());
  for (int k = 0; k < taps; ++k) q[ix(k)] = (k % 2 == 0 ? 1.0 : -1.0) * p[ix(taps - 1 - k)];
  int r = n;
  for (int s = 0; s < levels; ++s) {
    const int h = r / 2;
    const int m = period == StagePeriod::of_the_pairs ? 2 * h : r;
    std::vector<double> a(ix(h)), d(ix(h));
    for (int i = 0; i < h; ++i) {
      double sa = 0.0, sd = 0.0;
      for (int k = 0; k < taps; ++k) {
        sa += p[ix(k)] * x[ix((k + 2 * i) % m)];
        sd += q[ix(k)] * x[ix((k + 2 * i) % m)];
      }
      a[ix(i)] = through_text(sa);
      d[ix(i)] = through_text(sd);
    }
    r = h;
    for (int i = 0; i < r; ++i) {
      x[ix(r + i)] = d[ix(i)];
      x[ix(i)] = a[ix(i)];
    }
  }
  for (double& v : x) {
    if (!(std::fabs(v) >= threshold)) v = 0.0;
  }
  for (int s = 0; s < levels; ++s) {
    const int c = offset_of(rule, half, r);
    std::vector<double> y(ix(2 * r));
    for (int j = 0; j < r; ++j) {
      double y0 = 0.0, y1 = 0.0;
      for (int i = 0; i < half; ++i) {
        const int idx = (j - i + c) % r;
        y0 += (p[ix(2 * i)] * x[ix(idx)] + q[ix(2 * i)] * x[ix(r + idx)]);
        y1 += (p[ix(2 * i + 1)] * x[ix(idx)] + q[ix(2 * i + 1)] * x[ix(r + idx)]);
      }
      y[ix(2 * j)] = through_text(y0);
      y[ix(2 * j + 1)] = through_text(y1);
    }
    r *= 2;
    for (int i = 0; i < r; ++i) x[ix(i)] = y[ix(i)];
  }
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value a scratch file gives back for v, without the text: "%.12lf"
// writes D, the exact v * 10^12 rounded to an integer (ties to even), and
// reading the text back gives the double nearest to D / 10^12, which the
// IEEE division of D by the exact 1e12 gives too while D fits 53 bits. fma
// yields the rounding error of v * 1e12, so D is rounded from the exact
// product.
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

// One engine level in memory: the pure stage, then every output rounded as
// its scratch file rounds it.
inline void decompose_rounded(std::vector<double>& x, int& r, const std::vector<double>& p, const std::vector<double>& q,
                       std::vector<double>& approx, std::vector<double>& detail) {
  const auto half = static_cast<std::size_t>(r / 2);
  decompose_into(std::span(x).first(static_cast<std::size_t>(r)), p, q, std::span(approx).first(half),
                 std::span(detail).first(half));
  for (std::size_t i = 0; i < half; ++i) {
    x[half + i] = scratch_round(detail[i]);
    x[i] = scratch_round(approx[i]);
  }
  r /= 2;
}

inline void reconstruct_rounded(std::vector<double>& x, int& r, const std::vector<double>& p,
                         const std::vector<double>& q, std::vector<double>& out) {
  const auto count = static_cast<std::size_t>(r);
  reconstruct_into(std::span(x).first(count), std::span(x).subspan(count, count), p, q,
                   std::span(out).first(2 * count));
  for (std::size_t i = 0; i < 2 * count; ++i) x[i] = scratch_round(out[i]);
  r *= 2;
}

}  // namespace dorvenk::engine_test
