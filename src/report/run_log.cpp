#include "report/run_log.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "files/link_guard.hpp"
#include "text/messages.hpp"

namespace dorvenk {
namespace {

// Room reserved for a record: its lines and two file names of any length
// grow it past this only for names of several kilobytes.
constexpr std::size_t RUN_LOG_RECORD_BYTES = 1 << 13;

// Appends one line of the record; the run log's Japanese labels are always
// Shift-JIS. The record stays in the buffer until run_log_end hands it over
// whole.
template <typename... Args>
void write_line(RunLog& log, TemplateFor<std::type_identity_t<Args>...> line, const Args&... values) {
  fill(log.file.buffer, Encoding::shift_jis, line, values...);
}

// Times the log's name is looked at again when a link appeared in it
// between the look and the open.
constexpr int MAX_OPEN_ATTEMPTS = 3;
// How often a record that waits tries the lock again.
constexpr int LOCK_RETRY_MS = 50;

// Opens the log for appending, created when missing, without ever waiting:
// O_NONBLOCK makes the open of a FIFO with no reader fail (ENXIO) instead
// of blocking until one comes, and keeps a FIFO's or a device's writes from
// blocking (it does nothing to a regular file). Links are looked at first,
// under the rule of files/link_guard.hpp; a name that was no link then is
// opened without following one, so that none planted since is followed. A
// link that passed the rule belongs to the user or the directory's owner,
// and in a sticky directory no one else can put another in its place. -1,
// with `error` set, when it cannot be opened.
int open_log(FileError& error) {
  constexpr int FLAGS = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  for (int attempt = 0; attempt < MAX_OPEN_ATTEMPTS; ++attempt) {
    std::string target;
    error = resolve_links(RUN_LOG_NAME, target);
    if (error != 0) return -1;
    const bool is_link = target != RUN_LOG_NAME;
    const int fd = ::open(RUN_LOG_NAME, FLAGS | (is_link ? 0 : O_NOFOLLOW), 0666);
    if (fd >= 0) return fd;
    error = errno;
    if (error == ELOOP && !is_link) continue;  // a link came in since the look
    struct stat info;
    if (error == ENXIO && ::stat(RUN_LOG_NAME, &info) == 0 && S_ISFIFO(info.st_mode)) error = FIFO_WITHOUT_READER;
    return -1;
  }
  return -1;
}

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

enum class Locked { yes, no_locks, timed_out };

// Takes the exclusive lock on the log, trying again every LOCK_RETRY_MS
// until `deadline` while another process holds it (flock() itself cannot
// give up after a while). `note` is told once, when the wait has lasted
// RUN_LOG_NOTE_AFTER_MS. no_locks when the file system has none.
Locked lock_log(int fd, Clock::time_point deadline, RunLogWaitNote note, int wait_limit_ms) {
  const Clock::time_point note_at = Clock::now() + std::chrono::milliseconds(RUN_LOG_NOTE_AFTER_MS);
  bool noted = false;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Locked::yes;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Locked::no_locks;
    const int left = milliseconds_left(deadline);
    if (left == 0) return Locked::timed_out;
    if (!noted && note.say != nullptr && Clock::now() >= note_at) {
      note.say(note.context, (wait_limit_ms + 999) / 1000);
      noted = true;
    }
    ::poll(nullptr, 0, std::min(left, LOCK_RETRY_MS));
  }
}

// Hands all of `size` bytes to the log; 0, or the errno of the failure.
// A FIFO or device that takes no more for now (EAGAIN, the log being
// non-blocking) is waited for until `deadline`, then READER_STOPPED.
FileError write_record(int fd, const char* data, std::size_t size, std::size_t& written,
                       Clock::time_point deadline) {
  while (written < size) {
    const ssize_t done = ::write(fd, data + written, size - written);
    if (done > 0) {
      written += static_cast<std::size_t>(done);
      continue;
    }
    if (done == 0) return EIO;  // nothing taken and no reason given
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    struct pollfd ready {fd, POLLOUT, 0};
    const int left = milliseconds_left(deadline);
    if (left == 0 || ::poll(&ready, 1, left) == 0) return READER_STOPPED;
  }
  return {};
}

// Appends the record in one write (O_APPEND puts it at the end of the file)
// and closes the log, noting in `log.left` what a failure left behind.
//
// A write that fails part way (a full disk, a file size limit) is taken back
// by cutting the log to its size before the write. That is safe because every
// run of the tool appends only while it holds the exclusive lock on the log,
// so between the size taken here and the cut no other run's record can have
// arrived. Writers that are not this tool take no lock: bytes one of them
// appended in that moment would be cut as well. Where the part cannot be
// taken back (no lock, a device, a failed cut), `log.left` says how many
// bytes of the record remain. A lock that another process keeps past the
// deadline gives the record up whole (LOCKED_BY_OTHER).
void append_record(RunLog& log, RunLogWaitNote note, int wait_limit_ms) {
  OutFile& file = log.file;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_limit_ms);
  const Locked locked = lock_log(file.fd, deadline, note, wait_limit_ms);
  std::size_t written = 0;
  if (locked == Locked::timed_out) {
    file.error = LOCKED_BY_OTHER;
  } else {
    struct stat before;
    const bool can_take_back =
        locked == Locked::yes && ::fstat(file.fd, &before) == 0 && S_ISREG(before.st_mode);
    file.error = write_record(file.fd, file.buffer.data(), file.buffer.size(), written, deadline);
    if (file.error != 0 && written > 0) {
      if (can_take_back && ::ftruncate(file.fd, before.st_size) == 0) {
        log.left = RecordLeft::nothing;
      } else {
        log.left = RecordLeft::part;
        log.bytes_left = written;
      }
    }
  }
  file.buffer.clear();
  // Closing the only descriptor drops the lock.
  if (::close(file.fd) != 0 && file.error == 0) {
    file.error = errno;
    log.left = RecordLeft::unknown;
  }
  file.fd = -1;
}

}  // namespace

void append_time_line(std::string& out, const std::tm& local) {
  fill(out, Encoding::shift_jis, text::log_time, local.tm_hour, local.tm_min, local.tm_sec);
}

RunLog run_log_begin(const std::string& data_file_name, int n, double mean, double sd, int order) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);

  RunLog log;
  log.file.buffer.reserve(RUN_LOG_RECORD_BYTES);
  log.file.fd = open_log(log.file.error);
  append_time_line(log.file.buffer, local);
  write_line(log, text::log_input_file, data_file_name);
  write_line(log, text::count_line, n);
  write_line(log, text::mean_sd_line, mean, sd);
  write_line(log, text::log_order, order);
  return log;
}

bool run_log_opened(const RunLog& log) { return log.file.fd >= 0; }

FileError run_log_error(const RunLog& log) { return log.file.error; }

void run_log_noise_typed(RunLog& log, double noise_sd, double threshold) {
  write_line(log, text::log_noise_typed, noise_sd);
  write_line(log, text::threshold_line, threshold);
}

void run_log_noise_estimated(RunLog& log, double noise_sd, double threshold) {
  write_line(log, text::noise_estimated_line, noise_sd);
  write_line(log, text::threshold_line, threshold);
}

void run_log_hard_threshold(RunLog& log, double threshold) { write_line(log, text::log_hard_threshold, threshold); }

bool run_log_end(RunLog& log, int levels, const std::string& result_file_name, RunLogWaitNote note,
                 int wait_limit_ms) {
  if (!run_log_opened(log)) return false;
  write_line(log, text::log_level, levels);
  write_line(log, text::log_output_file, result_file_name);
  // One write of the whole record at the end of the file (append mode), so
  // records of runs that finish together never interleave.
  append_record(log, note, wait_limit_ms);
  return log.file.error == 0;
}

void run_log_abandon(RunLog& log) { abandon_out(log.file); }

}  // namespace dorvenk
