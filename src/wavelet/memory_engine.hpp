// The shrinkage engine without scratch files: the same stages, the same
// sums and the same twelve-decimal rounding of every stored value as the
// engine that passes each stage through "w_tmp", "s_tmp" and "r_tmp", so the
// series it gives is the same bits, but every value stays in memory.
//
// The engine with scratch files stores a stage's outputs by writing each as
// "%.12lf" text and reading the text back; round_like_scratch() gives the
// double that text reads back as: directly, by an exact product with 10^12
// rounded once, for every value below 4096 in magnitude, and through the
// very writer and reader of the scratch files for every other value (tested
// against the text over more than a million values, halves included). No
// file, no directory lock, no console: many series can be worked at once,
// one MemoryWork each.
#pragma once

#include <array>
#include <span>

#include "limits/limits.hpp"

namespace dorvenk {

// Work space of one series: a stage's outputs before they are stored back,
// and the wavelet filter.
struct MemoryWork {
  std::array<double, MAX_DATA> stage;
  std::array<double, MAX_TAPS> q;
};

// What a scratch file's "%.12lf" line turns `value` into when read back.
// False when the text would not read back (the scratch engine's read-back
// error); `rounded` is then unspecified.
[[nodiscard]] bool round_like_scratch(double value, double& rounded);

// Decomposes x[0..n-1] in place to `levels` levels, as the scratch engine's
// decomposition leaves its series: after each stage over the first r values,
// the floor(r/2) approximations at [0, r/2) and the details at [r/2, 2*(r/2)),
// each rounded like a scratch value; with odd r the stage pairs x[0..r-2]
// with period r-1 (paired_length) and x[r-1] stays where it is.
// `q` is the wavelet filter of p (build_filter_pair). False, with x
// unusable, when a value would not read back.
[[nodiscard]] bool decompose_in_memory(std::span<double> x, std::span<const double> p,
                                       std::span<const double> q, int levels, MemoryWork& work);

// Undoes decompose_in_memory: `levels` reconstruction stages, from the
// coarsest, each over the first 2r values and rounded like a scratch value.
[[nodiscard]] bool reconstruct_in_memory(std::span<double> x, std::span<const double> p,
                                         std::span<const double> q, int levels, MemoryWork& work);

struct MemoryShrink {
  bool ok = true;  // false when a value would not read back
  int zeroed = 0;  // how many values the hard threshold zeroed
};

// wavelet_shrink without its files and its two console lines: decomposes
// x[0..n-1] (n = x.size()) with the scaling filter p (2 to MAX_TAPS taps,
// even) over `levels` levels, zeroes every value whose magnitude is below
// `threshold`, and reconstructs, all in place. The same bits as the scratch
// engine for the same arguments.
[[nodiscard]] MemoryShrink shrink_in_memory(std::span<double> x, std::span<const double> p, int levels,
                                            double threshold, MemoryWork& work);

}  // namespace dorvenk
