// One level of the engine through the scratch files, for the engine and its
// tests: a stage of wavelet/stages.hpp whose outputs pass the scratch files
// of wavelet/scratch.hpp on their way back into the series.
#pragma once

#include <span>

#include "files/text_file.hpp"
#include "wavelet/scratch.hpp"
#include "wavelet/shrink.hpp"

namespace dorvenk {

// One decomposition stage on x[0..r-1]: the floor(r/2) details go through
// "w_tmp" into x[r'..2r'-1] and the approximations through "s_tmp" into
// x[0..r'-1], r' = floor(r/2); r becomes r'. Nothing is stored back before
// the files hold every coefficient of the stage. For odd r the pairs come
// from x[0..r-2] alone (paired_length in wavelet/stages.hpp), and x[r-1]
// keeps its place and its value.
FileFailure decompose_level(ScratchFiles& files, std::span<double> x, int& r, std::span<const double> p,
                            std::span<const double> q);

// One reconstruction stage: the r approximations x[0..r-1] and the r details
// x[r..2r-1] go through "r_tmp" into x[0..2r-1]; r becomes 2r.
FileFailure reconstruct_level(ScratchFiles& files, std::span<double> x, int& r, std::span<const double> p,
                              std::span<const double> q);

// The lock file in the working directory whose flock() lock is the
// engine's lock (see lock_working_directory).
inline constexpr const char* LOCK_FILE_NAME = ".dorvenk.lock";

// What holds the engine's lock on the working directory.
struct DirectoryLock {
  int file = -1;       // the lock file, locked; -1 when the lock could not be had
  int directory = -1;  // the directory itself, locked too where it could be opened
  int slot = -1;       // the lock file's slot among the files removed at a signal
  int error = 0;       // why the lock could not be had
  bool held() const { return file >= 0; }
};

// Takes the exclusive lock on the working directory. While another run
// holds it, tells `notes` at once and again after `note_again_ms`, and
// keeps trying. Not held (with `error` set) only when the lock file can be
// neither opened nor made: then the engine must not run.
//
// The lock is an flock() lock on the file LOCK_FILE_NAME, which the first
// run to need it makes and the last one removes: it works in every directory
// where the scratch files can be made, also one the user may write and
// search but not read (mode 0333), where the directory itself cannot be
// opened to be locked. Where the directory can be opened it is locked too,
// first, as earlier versions of the tool lock only the directory.
DirectoryLock lock_working_directory(LockWaitNotes notes, int note_again_ms);

// Removes the lock file and drops the lock.
void unlock_working_directory(DirectoryLock& lock);

}  // namespace dorvenk
