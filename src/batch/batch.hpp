// Many files in one process: worked in memory over several threads, each
// result written whole and renamed into place in groups made durable
// together, and every file's outcome handed back in the order of the files.
#pragma once

#include <cstddef>
#include <span>

#include "batch/file_work.hpp"

namespace dorvenk {

// Worker threads at most.
inline constexpr int MAX_JOBS = 64;

// Told of each file once its result is in place (or it failed), in the
// order of `jobs`, one call at a time.
// Also told, one call at a time, of each file as soon as its work ends
// (before its result is in place), for a progress count.
struct BatchReport {
  void* context = nullptr;
  void (*file_done)(void* context, const FileJob& job, const FileOutcome& outcome) = nullptr;
  void (*file_worked)(void* context, bool ok) = nullptr;
};

// Works every job with `threads` threads (1 to MAX_JOBS); returns how many
// files failed. Allocates a WorkSpace per thread; false in `out_of_memory`
// when not even one could be had (then nothing was done).
int run_batch(std::span<const FileJob> jobs, const Method& method, const LogTarget& log, int threads,
              const BatchReport& report, bool& out_of_memory);

}  // namespace dorvenk
