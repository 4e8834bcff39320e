#include "files/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dorvenk {
namespace {

constexpr std::size_t OUT_BUFFER_BYTES = 1 << 16;

// Calls `write_some(written)`, which writes what is left from `written` on,
// until all `size` bytes are written or a call fails.
template <typename WriteSome>
WriteOutcome write_until_done(std::size_t size, WriteSome write_some) {
  WriteOutcome outcome;
  while (outcome.written < size) {
    const ssize_t done = write_some(outcome.written);
    if (done < 0) {
      if (errno == EINTR) continue;
      outcome.error = errno;
      return outcome;
    }
    // Nothing taken and no reason given: stop rather than ask again forever.
    if (done == 0) {
      outcome.error = EIO;
      return outcome;
    }
    outcome.written += static_cast<std::size_t>(done);
  }
  return outcome;
}

}  // namespace

WriteOutcome write_all(int fd, const char* data, std::size_t size) {
  return write_until_done(size, [&](std::size_t written) { return ::write(fd, data + written, size - written); });
}

WriteOutcome write_all_at(int fd, const char* data, std::size_t size, std::size_t offset) {
  return write_until_done(size, [&](std::size_t written) {
    return ::pwrite(fd, data + written, size - written, static_cast<off_t>(offset + written));
  });
}

bool open_out(OutFile& file, const std::string& name, OpenMode mode) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == OpenMode::append ? O_APPEND : O_TRUNC);
  file.fd = ::open(name.c_str(), flags, 0666);
  file.error = file.fd < 0 ? errno : 0;
  file.buffer.clear();
  file.buffer.reserve(OUT_BUFFER_BYTES);
  return file.fd >= 0;
}

void put(OutFile& file, std::string_view text) {
  if (file.buffer.size() + text.size() > OUT_BUFFER_BYTES) flush_out(file);
  file.buffer.append(text);
}

void flush_out(OutFile& file) {
  if (file.fd >= 0 && file.error == 0) file.error = write_all(file.fd, file.buffer.data(), file.buffer.size()).error;
  file.buffer.clear();
}

bool close_out(OutFile& file) {
  flush_out(file);
  if (file.fd >= 0) {
    if (::close(file.fd) != 0 && file.error == 0) file.error = errno;
    file.fd = -1;
  }
  return file.error == 0;
}

void abandon_out(OutFile& file) {
  file.buffer.clear();
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
}

bool read_whole_file(const std::string& name, std::string& content, int& error) {
  content.clear();
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // Room for the whole file at once, sized from what it holds now, so that
  // a scratch file of the largest series is read without growing the string
  // step by step; one byte more lets the read that finds the end come back
  // with 0 without growing it. A file that grows meanwhile is still read to
  // its end.
  struct stat info;
  std::size_t room = 1 << 16;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    room = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::size_t size = 0;
  content.resize(room);
  for (;;) {
    if (size == content.size()) content.resize(2 * content.size());
    const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      content.clear();
      return false;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  content.resize(size);
  ::close(fd);
  return true;
}

std::string reason(FileError error) {
  switch (error.own()) {
    case ToolReason::not_regular_file:
    case ToolReason::directory:
      return "not a regular file";
    case ToolReason::same_as_data_file:
      return "same file as the data file";
    case ToolReason::planted_link:
      return "link of another user in a shared directory, not followed";
    case ToolReason::fifo_without_reader:
      return "FIFO with no reader";
    case ToolReason::locked_by_other:
      return "locked by another process";
    case ToolReason::reader_stopped:
      return "FIFO not read";
    case ToolReason::none:
      break;
  }
  return std::strerror(error.system());
}

}  // namespace dorvenk
