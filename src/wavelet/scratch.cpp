#include "wavelet/scratch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/fixed12.hpp"
#include "text/format.hpp"
#include "process/run_files.hpp"

namespace dorvenk {
namespace {

// errno reported when a scratch file reads back short or garbled, which the
// system itself does not flag.
constexpr int READ_BACK_ERROR = EIO;

// Longest line a scratch value takes: the number and its "\n".
constexpr std::size_t LINE_TEXT = MAX_NUMBER_TEXT + 1;

// Hands the buffer to the file where the stage has got to.
void flush_scratch(ScratchFile& file) {
  if (file.fd >= 0 && file.error == 0) {
    const WriteOutcome outcome = write_all_at(file.fd, file.buffer.data(), file.used, file.written);
    file.written += outcome.written;
    file.size = std::max(file.size, file.written);
    file.error = outcome.error;
  }
  file.used = 0;
}

// Writes the value's line straight into the buffer while the longest line
// fits there. Nearer the end the line is made aside, and the buffer goes to
// the file first only when the line does not fit: every write hands the
// file as full a buffer as a line at a time allows.
void put_value(ScratchFile& file, double value) {
  char* const start = file.buffer.data();
  if (SCRATCH_BUFFER_BYTES - file.used >= LINE_TEXT) {
    char* end = write_fixed12(start + file.used, start + file.used + MAX_NUMBER_TEXT, value);
    *end++ = '\n';
    file.used = static_cast<std::size_t>(end - start);
    return;
  }
  char line[LINE_TEXT];
  char* end = write_fixed12(line, line + MAX_NUMBER_TEXT, value);
  *end++ = '\n';
  const auto length = static_cast<std::size_t>(end - line);
  if (file.used + length > SCRATCH_BUFFER_BYTES) flush_scratch(file);
  std::memcpy(start + file.used, line, length);
  file.used += length;
}

bool take_decomposition(void* context, const double* details, const double* approximations, int count) {
  auto& files = *static_cast<ScratchFiles*>(context);
  for (int b = 0; b < count; ++b) {
    put_value(files.w, details[b]);
    put_value(files.s, approximations[b]);
  }
  return files.w.error == 0 && files.s.error == 0;
}

bool take_reconstruction(void* context, const double* y0, const double* y1, int count) {
  auto& files = *static_cast<ScratchFiles*>(context);
  for (int b = 0; b < count; ++b) {
    put_value(files.r, y0[b]);
    put_value(files.r, y1[b]);
  }
  return files.r.error == 0;
}

// The user the run's own files belong to; asked once, as it never changes.
uid_t own_user() {
  static const uid_t user = ::geteuid();
  return user;
}

// Opens the name for reading and writing as the tool's own regular file,
// and gives its size; -1 with errno set when it cannot.
//
// A name that is a symbolic link (ELOOP under O_NOFOLLOW), a file with more
// than one name (a hard link to a user's file), someone else's file, or no
// regular file at all (a pipe, which O_NONBLOCK keeps from blocking the
// open) must not have its content overwritten: the name is taken away and a
// new file made with O_EXCL, so that no link can slip in between. O_NONBLOCK
// does nothing to a regular file.
int open_own_file(const char* name, std::size_t& size) {
  int fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd >= 0) {
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == own_user()) {
      size = static_cast<std::size_t>(info.st_size);
      return fd;
    }
    ::close(fd);
  } else if (errno != ELOOP && errno != ENXIO) {
    return -1;
  }
  if (::unlink(name) != 0 && errno != ENOENT) return -1;
  size = 0;
  return ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}

}  // namespace

ScratchFiles::~ScratchFiles() { close_open_scratch(*this); }

// Opens a scratch file once for all the stages of an engine call (one that
// is still open is closed first). Making it and remembering it for removal
// at a signal are one step, with the ending signals blocked.
bool open_scratch(ScratchFile& file, const char* name, MadeScratch& made) {
  abandon_scratch(file);
  file.used = 0;
  file.written = 0;
  EndingSignalsBlocked blocked;
  file.fd = open_own_file(name, file.size);
  file.error = file.fd < 0 ? errno : 0;
  if (file.fd < 0) return false;
  made.made = true;
  if (made.slot < 0) made.slot = remember_file(name);
  return true;
}

void begin_stage(ScratchFile& file) {
  file.used = 0;
  file.written = 0;
}

// The old content is cut off after the stage's writes, never before them,
// and only where the file holds more than the stage wrote: on ext4,
// emptying a file that has data makes its close start writing the new data
// to disk, and the next emptying waits for that write, which made a full
// run several times slower than its arithmetic. Cutting the file to the
// length just written never empties it, so nothing waits.
bool finish_scratch(ScratchFile& file) {
  flush_scratch(file);
  if (file.fd >= 0 && file.error == 0 && file.size > file.written) {
    if (::ftruncate(file.fd, static_cast<off_t>(file.written)) != 0) {
      file.error = errno;
    } else {
      file.size = file.written;
    }
  }
  return file.error == 0;
}

bool close_scratch(ScratchFile& file) {
  finish_scratch(file);
  if (file.fd >= 0) {
    if (::close(file.fd) != 0 && file.error == 0) file.error = errno;
    file.fd = -1;
  }
  return file.error == 0;
}

void abandon_scratch(ScratchFile& file) {
  file.used = 0;
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
}

StageSink decomposition_sink(ScratchFiles& files) { return StageSink{&files, take_decomposition}; }

StageSink reconstruction_sink(ScratchFiles& files) { return StageSink{&files, take_reconstruction}; }

// One read asks for a byte more than the stage wrote, so that a file that
// holds more shows it; a regular file gives all it has up to the count
// asked, so the stage's bytes normally come in one read.
FileFailure read_back(const ScratchFile& file, std::string& text, const char* name, std::span<double> values) {
  // A stage that stored nothing reads nothing back.
  if (values.empty()) return {};
  const std::size_t want = file.written + 1;
  // Grown only, so that the text is zeroed once rather than every stage.
  if (text.size() < want) text.resize(want);
  std::size_t got = 0;
  while (got < file.written) {
    const ssize_t done = ::pread(file.fd, text.data() + got, want - got, static_cast<off_t>(got));
    if (done < 0) {
      if (errno == EINTR) continue;
      return {name, errno};
    }
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  if (got != file.written || !parse_scratch_values(std::string_view(text.data(), got), values)) {
    return {name, READ_BACK_ERROR};
  }
  return {};
}

FileFailure read_back(std::string& text, const char* name, std::span<double> values) {
  if (values.empty()) return {};
  int error = 0;
  if (!read_whole_file(name, text, error)) return {name, error};
  if (!parse_scratch_values(text, values)) return {name, READ_BACK_ERROR};
  return {};
}

bool parse_scratch_values(std::string_view text, std::span<double> values) {
  const char* pos = text.data();
  const char* end = pos + text.size();
  for (double& value : values) {
    const char* next = read_fixed12(pos, end, value);
    if (next == nullptr || next == end || *next != '\n') return false;
    pos = next + 1;
  }
  return pos == end;
}

void close_open_scratch(ScratchFiles& files) {
  for (ScratchFile* file : {&files.w, &files.s, &files.r}) {
    abandon_scratch(*file);
  }
}

void remove_made_scratch(ScratchFiles& files) {
  const struct {
    MadeScratch& made;
    const char* name;
  } all[] = {{files.made_w, W_TMP}, {files.made_s, S_TMP}, {files.made_r, R_TMP}};
  for (const auto& file : all) {
    if (!file.made.made) continue;
    ::unlink(file.name);
    forget_file(file.made.slot);
    file.made = MadeScratch{};
  }
}

}  // namespace dorvenk
