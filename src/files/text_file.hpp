// Whole-text file output with every failure kept, and whole-file input.
//
// Writes are buffered and handed to the system in large pieces; the first
// failure of an open, write or close is kept with its errno, so the caller
// can say which file failed and why instead of reporting success.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvenk {

// The tool's own reasons for refusing a file, which no errno value names.
enum class ToolReason : unsigned char {
  none,
  not_regular_file,   // a FIFO or a device where a data file is wanted
  directory,          // a directory where a data file is wanted
  same_as_data_file,  // writing it would write the data file
  // A symbolic link that another user made in a sticky, world-writable
  // directory (files/link_guard.hpp): never followed.
  planted_link,
  fifo_without_reader,  // a FIFO that nobody reads from
  locked_by_other,      // another process kept its lock past the wait's limit
  reader_stopped,       // a FIFO whose reader took nothing within the wait's limit
};
inline constexpr ToolReason NOT_REGULAR_FILE = ToolReason::not_regular_file;
inline constexpr ToolReason IS_DIRECTORY = ToolReason::directory;
inline constexpr ToolReason SAME_AS_DATA_FILE = ToolReason::same_as_data_file;
inline constexpr ToolReason PLANTED_LINK = ToolReason::planted_link;
inline constexpr ToolReason FIFO_WITHOUT_READER = ToolReason::fifo_without_reader;
inline constexpr ToolReason LOCKED_BY_OTHER = ToolReason::locked_by_other;
inline constexpr ToolReason READER_STOPPED = ToolReason::reader_stopped;

// Why a file failed: an errno value of the system or one of the tool's own
// reasons; equal to 0 while nothing failed. An errno value converts to it
// as it is, so `error = errno` and `error == 0` read as they always did.
class FileError {
 public:
  constexpr FileError() = default;
  constexpr FileError(int system_error) : system_(system_error) {}  // an errno value
  constexpr FileError(ToolReason own) : own_(own) {}
  // The errno value; 0 for none and for the tool's own reasons.
  [[nodiscard]] constexpr int system() const { return system_; }
  [[nodiscard]] constexpr ToolReason own() const { return own_; }
  constexpr bool operator==(const FileError&) const = default;

 private:
  int system_ = 0;
  ToolReason own_ = ToolReason::none;
};

// What a write-everything loop did: how many bytes went out, and why it
// stopped short (0 when every byte went out).
struct WriteOutcome {
  std::size_t written = 0;
  int error = 0;
};

// Hands all `size` bytes to `fd`, writing again after a short or an
// interrupted write, and stops at the first write that fails (EIO when the
// system took nothing and gave no reason).
[[nodiscard]] WriteOutcome write_all(int fd, const char* data, std::size_t size);

// write_all at a given place: the bytes go to `fd` from byte `offset` on
// (pwrite), whatever the file's own offset, which stays where it was.
[[nodiscard]] WriteOutcome write_all_at(int fd, const char* data, std::size_t size, std::size_t offset);

struct OutFile {
  int fd = -1;
  FileError error;  // the first failure; 0 while all went well
  std::string buffer;
};

enum class OpenMode { truncate, append };

// Opens `name` for writing ("w": created or emptied; "a": created when
// missing, every write at the current end). False, with `file.error` set,
// when it cannot be opened.
[[nodiscard]] bool open_out(OutFile& file, const std::string& name, OpenMode mode);

// Appends text; it reaches the file when the buffer fills or at close.
void put(OutFile& file, std::string_view text);

// Hands the whole buffer to the system in as few writes as it takes.
void flush_out(OutFile& file);

// Flushes and closes; true only when every open, write and close succeeded.
[[nodiscard]] bool close_out(OutFile& file);

// Closes a file that has already failed or is given up, without writing
// what is still buffered and without looking at the close.
void abandon_out(OutFile& file);

// Reads the whole file into `content`; false with `error` set on failure.
[[nodiscard]] bool read_whole_file(const std::string& name, std::string& content, int& error);

// The system's words for an errno value, or the words for the tool's
// reasons; a directory is "not a regular file" like any other, as the
// dialogue has always said (dorvenk-noise tells it apart by the reason).
[[nodiscard]] std::string reason(FileError error);

}  // namespace dorvenk

namespace dorvenk {

// A file that could not be opened, written, read or closed, and why.
struct [[nodiscard]] FileFailure {
  std::string file;  // empty when nothing failed
  FileError error;
  bool failed() const { return !file.empty(); }
};

}  // namespace dorvenk
