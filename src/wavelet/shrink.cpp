// The engine run: the order of the five phases (filter pair and table,
// decomposition, hard threshold and ratio line, reconstruction, removal of
// the scratch files), the lock on the working directory and the cleanup.
#include "wavelet/shrink.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "process/run_files.hpp"
#include "text/messages.hpp"
#include "wavelet/scratch.hpp"
#include "wavelet/shrink_internal.hpp"
#include "wavelet/stages.hpp"

namespace dorvenk {
namespace {

// How often a waiting run tries the lock again.
constexpr int LOCK_RETRY_MS = 50;

// What one call holds while its scratch files may exist: the lock on the
// working directory and the files themselves. However the call ends, the
// destructor closes what is still open, removes the scratch files this
// call made and only then drops the lock, so that no other engine's files
// are ever removed.
class EngineRun {
 public:
  explicit EngineRun(LockWaitNotes notes) : lock(lock_working_directory(notes, LOCK_WAIT_NOTE_SECONDS * 1000)) {}
  ~EngineRun() {
    close_open_scratch(files);
    remove_made_scratch(files);
    unlock_working_directory(lock);
  }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  DirectoryLock lock;
  ScratchFiles files;
};

void write_text(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

namespace {

enum class Attempt { taken, busy, failed, again };

// Tries of the lock file in a row that find it changing under the run (made
// or removed by another run just then) before the run waits its turn.
constexpr int LOCK_FILE_TRIES = 8;

// One try at the lock file, without waiting: opened, or made when missing,
// as a regular file of its own (never through a link), then locked. A name
// that is a link or no regular file is taken away, as nothing of the tool's
// own can be there. The lock counts only while the name still leads to the
// file locked: a run that held it may have removed it just before, and the
// next try then makes a new one. Taking the lock and remembering the file
// for removal at a signal are one step.
Attempt try_lock_file_once(DirectoryLock& lock) {
  // Open for writing where the run may: a file system that lends flock()
  // from byte-range locks (NFS) takes an exclusive one only on a file open
  // for writing. Nothing is ever written to it.
  constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  EndingSignalsBlocked blocked;
  int fd = ::open(LOCK_FILE_NAME, O_RDWR | FLAGS);
  if (fd < 0 && errno == EACCES) fd = ::open(LOCK_FILE_NAME, O_RDONLY | FLAGS);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(LOCK_FILE_NAME, O_RDWR | FLAGS | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) return Attempt::again;  // another run made it just now
    // Readable by every user's run whatever the umask: it holds nothing.
    if (fd >= 0 && ::fchmod(fd, 0644) != 0) {
      // A file system without modes: as it is.
    }
  }
  struct stat info;
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
    fd = -1;
    errno = ELOOP;
  }
  if (fd < 0) {
    if (errno != ELOOP || ::unlink(LOCK_FILE_NAME) != 0) {
      lock.error = errno;
      return Attempt::failed;
    }
    return Attempt::again;  // a link or a FIFO of that name, now taken away
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return Attempt::busy;
    lock.error = error;
    return Attempt::failed;
  }
  struct stat named;
  if (::fstat(fd, &info) != 0 || ::lstat(LOCK_FILE_NAME, &named) != 0 || info.st_dev != named.st_dev ||
      info.st_ino != named.st_ino) {
    ::close(fd);
    return Attempt::again;
  }
  lock.file = fd;
  lock.slot = remember_file(LOCK_FILE_NAME);
  return Attempt::taken;
}

Attempt try_lock_file(DirectoryLock& lock) {
  for (int i = 0; i < LOCK_FILE_TRIES; ++i) {
    const Attempt attempt = try_lock_file_once(lock);
    if (attempt != Attempt::again) return attempt;
  }
  return Attempt::busy;
}

}  // namespace

// The exclusive lock that keeps two engines from sharing the scratch files.
// flock() cannot give up after a while, so a run that finds the lock taken
// tries again every LOCK_RETRY_MS instead of blocking, which lets it note a
// long wait.
DirectoryLock lock_working_directory(LockWaitNotes notes, int note_again_ms) {
  DirectoryLock lock;
  // Fails in a directory that may not be read: the lock file alone then.
  lock.directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool directory_locked = lock.directory < 0;
  int waited_ms = 0;
  bool noted_again = false;
  for (;;) {
    bool busy = false;
    if (!directory_locked) {
      if (::flock(lock.directory, LOCK_EX | LOCK_NB) == 0) {
        directory_locked = true;
      } else if (errno == EINTR) {
        continue;
      } else if (errno == EWOULDBLOCK) {
        busy = true;
      } else {
        // No flock() on this directory: the lock file decides alone.
        ::close(lock.directory);
        lock.directory = -1;
        directory_locked = true;
      }
    }
    if (!busy) {
      const Attempt attempt = try_lock_file(lock);
      if (attempt == Attempt::taken) return lock;
      if (attempt == Attempt::failed) {
        unlock_working_directory(lock);
        return lock;
      }
    }
    if (waited_ms == 0 && notes.say != nullptr) notes.say(notes.context, 0);
    if (!noted_again && waited_ms >= note_again_ms) {
      noted_again = true;
      if (notes.say != nullptr) notes.say(notes.context, waited_ms / 1000);
    }
    ::poll(nullptr, 0, LOCK_RETRY_MS);
    waited_ms += LOCK_RETRY_MS;
  }
}

void unlock_working_directory(DirectoryLock& lock) {
  if (lock.file >= 0) {
    EndingSignalsBlocked blocked;
    // Removed while still locked, so that no run can take a lock on it that
    // another, on a new file of the name, would not see.
    ::unlink(LOCK_FILE_NAME);
    forget_file(lock.slot);
    ::close(lock.file);
  }
  if (lock.directory >= 0) ::close(lock.directory);  // closing the only descriptor drops the lock
  lock.file = -1;
  lock.directory = -1;
  lock.slot = -1;
}

namespace {

// Opens the scratch file at the first stage of a call that needs it and
// starts the stage on it; the file stays open for the stages that follow.
bool start_scratch(ScratchFile& file, const char* name, MadeScratch& made) {
  if (file.fd < 0 && !open_scratch(file, name, made)) return false;
  begin_stage(file);
  return true;
}

}  // namespace

FileFailure decompose_level(ScratchFiles& files, std::span<double> x, int& r, std::span<const double> p,
                            std::span<const double> q) {
  if (!start_scratch(files.w, W_TMP, files.made_w)) return {W_TMP, files.w.error};
  if (!start_scratch(files.s, S_TMP, files.made_s)) {
    abandon_scratch(files.w);
    return {S_TMP, files.s.error};
  }

  // Every coefficient comes from the unchanged x[0..r-1]; nothing is stored
  // back until the files hold them all. For odd r (only the first stage, odd
  // n) the stage pairs x[0..r-2] with period r-1, the stage the last
  // reconstruction stage inverts, and x[r-1] stays where it is.
  if (!decompose_stage(x.first(static_cast<std::size_t>(r)), p, q, decomposition_sink(files))) {
    // Stop with the first failure, "w_tmp" before "s_tmp".
    const FileError w_error = files.w.error;
    const FileError s_error = files.s.error;
    abandon_scratch(files.w);
    abandon_scratch(files.s);
    if (w_error != 0) return {W_TMP, w_error};
    return {S_TMP, s_error};
  }
  const bool w_finished = finish_scratch(files.w);
  const bool s_finished = finish_scratch(files.s);
  if (!w_finished || !s_finished) {
    const FileError w_error = files.w.error;
    const FileError s_error = files.s.error;
    abandon_scratch(files.w);
    abandon_scratch(files.s);
    if (!w_finished) return {W_TMP, w_error};
    return {S_TMP, s_error};
  }

  r /= 2;
  const auto count = static_cast<std::size_t>(r);
  if (FileFailure f = read_back(files.w, files.text, W_TMP, x.subspan(count, count)); f.failed()) return f;
  return read_back(files.s, files.text, S_TMP, x.first(count));
}

FileFailure reconstruct_level(ScratchFiles& files, std::span<double> x, int& r, std::span<const double> p,
                              std::span<const double> q) {
  if (!start_scratch(files.r, R_TMP, files.made_r)) return {R_TMP, files.r.error};

  // Every output comes from the unchanged x[0..2r-1]; nothing is stored back
  // until the file holds them all. A failed write stops the stage, and
  // finishing the file reports it.
  const auto count = static_cast<std::size_t>(r);
  reconstruct_stage(x.first(count), x.subspan(count, count), p, q, reconstruction_sink(files));
  if (!finish_scratch(files.r)) {
    const FileError error = files.r.error;
    abandon_scratch(files.r);
    return {R_TMP, error};
  }

  r *= 2;
  return read_back(files.r, files.text, R_TMP, x.first(2 * count));
}

FileFailure wavelet_shrink(std::span<double> samples, int n, std::span<const double> p, int taps, int levels,
                           double threshold, std::ostream& out, LockWaitNotes notes) {
  n = std::clamp(n, 0, static_cast<int>(samples.size()));
  taps = std::min({taps, static_cast<int>(p.size()), MAX_TAPS}) / 2 * 2;
  if (taps < 0) taps = 0;
  const std::span<double> x = samples.first(static_cast<std::size_t>(n));
  const std::span<const double> filter = p.first(static_cast<std::size_t>(taps));

  // 1. The filter pair and its table.
  double q_store[MAX_TAPS];
  const std::span<double> q(q_store, static_cast<std::size_t>(taps));
  build_filter_pair(filter, q);
  // Both lines of the engine are ASCII: the same bytes in every encoding.
  std::string line;
  const int half = taps / 2;
  for (int k = 0; k < taps; ++k) {
    const auto at = static_cast<std::size_t>(k);
    fill(line, Encoding::shift_jis, text::coefficient_line, k, filter[at], k - half, q[at]);
  }
  write_text(out, line);

  EngineRun run(notes);
  // Without its lock the engine would share the scratch files with another.
  if (!run.lock.held()) return {LOCK_FILE_NAME, run.lock.error};

  // 2. The decomposition, level by level through "w_tmp" and "s_tmp".
  int r = n;
  for (int stage = 0; stage < levels; ++stage) {
    if (FileFailure f = decompose_level(run.files, x, r, filter, q); f.failed()) return f;
  }

  // 3. The hard threshold over all n values.
  const int zeroed = hard_threshold(x, threshold);
  line.clear();
  fill(line, Encoding::shift_jis, text::ratio_line, zeroed, n);
  write_text(out, line);

  // 4. The reconstruction through "r_tmp".
  for (int stage = 0; stage < levels; ++stage) {
    if (FileFailure f = reconstruct_level(run.files, x, r, filter, q); f.failed()) return f;
  }

  // 5. The scratch files go with `run`.
  return {};
}

}  // namespace dorvenk
