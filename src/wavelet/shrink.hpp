// Wavelet shrinkage: periodic discrete wavelet decomposition through scratch
// text files, hard thresholding, and reconstruction.
#pragma once

#include <ostream>
#include <span>

#include "limits/limits.hpp"
#include "files/text_file.hpp"

namespace dorvenk {

// Told when the working directory's lock is held by another run: once when
// the wait begins (`seconds_waited` 0), and once more if the wait lasts
// LOCK_WAIT_NOTE_SECONDS. `say` may be null: no notes.
struct LockWaitNotes {
  void* context = nullptr;
  void (*say)(void* context, int seconds_waited) = nullptr;
};

// How long a wait for the lock lasts before it is noted a second time.
inline constexpr int LOCK_WAIT_NOTE_SECONDS = 60;

// Denoises samples[0..n-1] in place with the scaling filter p[0..taps-1]
// over `levels` levels, zeroing every coefficient whose magnitude is below
// `threshold`. Prints the coefficient table and the "ratio >> z/n" line on
// `out`. The scratch files "w_tmp", "s_tmp" and "r_tmp" live in the working
// directory for the call and are removed before it returns.
// Returns the scratch file that failed, if any; samples are then unusable.
//
// For odd n the transform covers samples[0..n-2] (the first stage pairs
// them with period n-1) and samples[n-1] is only thresholded: it comes back
// as it was, or as 0 when its magnitude is below the threshold.
//
// While its scratch files exist the engine holds an exclusive lock on the
// working directory (the lock file ".dorvenk.lock", made and removed by the
// engine), so a second engine in the same directory waits instead of
// overwriting them, telling `notes` that it waits. It never runs without
// the lock: when the lock file can be neither opened nor made, the call
// returns that failure before any scratch file is made.
//
// Expects 1 <= taps/2 <= MAX_N, taps even, and 1 <= levels <= level_limit(n);
// n beyond samples and taps beyond p are cut to what is there. Never touches
// samples[n..].
FileFailure wavelet_shrink(std::span<double> samples, int n, std::span<const double> p, int taps,
                           int levels, double threshold, std::ostream& out, LockWaitNotes notes = {});

}  // namespace dorvenk
