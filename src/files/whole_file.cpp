#include "files/whole_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "files/link_guard.hpp"
#include "process/run_files.hpp"

namespace dorvenk {
namespace {

// Times the name is looked at again when it changed kind under the tool
// (a device became a regular file between the look and the open).
constexpr int MAX_ATTEMPTS = 3;

// The temporary files: this prefix and six random characters (mkostemp).
// Earlier versions named theirs ".dorvenk-XXXXXX" and did not lock them, so
// nothing proves one of those stale: they are never touched.
constexpr const char* TEMPORARY_PREFIX = ".dorvenk-tmp-";
constexpr const char* TEMPORARY_PATTERN = ".dorvenk-tmp-XXXXXX";
constexpr std::size_t TEMPORARY_RANDOM = 6;

bool is_temporary_name(const char* name) {
  const std::string_view text(name);
  const std::string_view prefix(TEMPORARY_PREFIX);
  if (text.size() != prefix.size() + TEMPORARY_RANDOM || !text.starts_with(prefix)) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// True when `name` in `dir_fd` is still the file open as `fd`.
bool still_named(int dir_fd, const char* name, int fd) {
  struct stat opened;
  struct stat named;
  return ::fstat(fd, &opened) == 0 && ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void reset(OutFile& out) {
  out.fd = -1;
  out.error = 0;
  out.buffer.clear();
  out.buffer.reserve(1 << 16);
}

// Makes the temporary file beside `target`, takes its lock and remembers it
// for removal at a signal, as one step: no signal can end the run between
// the three. The lock is held, through a second descriptor of the same open
// file (`lock_fd`), until the file has been renamed into place or removed,
// so that a later run can tell a temporary that is being written from one
// that a killed run left (remove_stale_temporaries). A later run that
// cleans up in the moment between the making and the lock may take the new
// file for a stale one: the lock then fails, or the name is gone, and
// another file is made.
bool make_temporary(WholeFile& file) {
  for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
    file.temporary = directory_of(file.target) + TEMPORARY_PATTERN;
    EndingSignalsBlocked blocked;
    const int fd = ::mkostemp(file.temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      file.out.error = errno;
      file.temporary.clear();
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(AT_FDCWD, file.temporary.c_str(), fd)) {
      file.lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (file.lock_fd < 0) {
        file.out.error = errno;
        ::unlink(file.temporary.c_str());
        ::close(fd);
        file.temporary.clear();
        return false;
      }
      file.out.fd = fd;
      file.slot = remember_file(file.temporary.c_str());
      return true;
    }
    // Taken by a run that cleans up: it removes the file.
    ::close(fd);
  }
  file.temporary.clear();
  file.out.error = EAGAIN;
  return false;
}

void release_lock(WholeFile& file) {
  if (file.lock_fd >= 0) ::close(file.lock_fd);
  file.lock_fd = -1;
}

// Gives the temporary file what a file of that name would have: the mode
// and, where the run may set it, the group of the file it replaces, or the
// mode a new file gets. Neither failure stops the run: a file system that
// keeps no modes refuses, and the file keeps the stricter 0600 it was made
// with; a group the run is not a member of stays the run's own.
void set_mode(int fd, bool replaces, const struct stat& old) {
  // The group first: changing it may clear set-group-ID bits that the mode
  // then puts back.
  if (replaces && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // The run's group stays.
  }
  const mode_t mode = replaces ? old.st_mode & 07777 : 0666 & ~creation_mask();
  if (::fchmod(fd, mode) != 0) {
    // 0600 stays.
  }
}

}  // namespace

mode_t creation_mask() {
  static const mode_t mask = [] {
    const mode_t old = ::umask(022);
    ::umask(old);
    return old;
  }();
  return mask;
}

WholeFile::~WholeFile() { discard_whole(*this); }

void remove_stale_temporaries(const std::string& directory) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return;  // a directory that cannot be read keeps them
  const int dir_fd = ::dirfd(listing);
  while (const struct dirent* entry = ::readdir(listing)) {
    if (!is_temporary_name(entry->d_name)) continue;
    // O_NONBLOCK: a FIFO of that name must not block the open. Open for
    // writing, as the maker's own file: flock() over NFS locks only such.
    const int fd = ::openat(dir_fd, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;  // another user's, or no longer there
    struct stat info;
    // The lock is free: no process is writing the file, nor ever will (its
    // maker held the lock from the file's first moment). Only the file that
    // was locked is removed, not one that has taken its name since.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        still_named(dir_fd, entry->d_name, fd)) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(listing);
}

bool open_whole(WholeFile& file, const std::string& name, StaleTemporaries stale) {
  discard_whole(file);
  reset(file.out);
  file.target.clear();
  for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
    std::string target;
    file.out.error = resolve_links(name, target);
    if (file.out.error != 0) return false;
    struct stat info;
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
      file.out.error = errno;
      return false;
    }

    if (exists && !S_ISREG(info.st_mode)) {
      // A device, a directory, a pipe: written directly, as it is, never
      // created or emptied. A directory fails here with EISDIR. The open
      // does not wait for a FIFO's reader (O_NONBLOCK, ENXIO when there is
      // none); the writes then wait for the reader as usual.
      file.out.fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
      if (file.out.fd < 0) {
        const int error = errno;
        file.out.error = error == ENXIO && S_ISFIFO(info.st_mode) ? FileError(FIFO_WITHOUT_READER) : FileError(error);
        if (error == ELOOP) continue;  // a link came in since the look
        return false;
      }
      struct stat opened;
      if (::fstat(file.out.fd, &opened) == 0 && !S_ISREG(opened.st_mode)) {
        const int flags = ::fcntl(file.out.fd, F_GETFL);
        if (flags >= 0) ::fcntl(file.out.fd, F_SETFL, flags & ~O_NONBLOCK);
        return true;
      }
      // A regular file took its place since: it gets a whole new content.
      ::close(file.out.fd);
      file.out.fd = -1;
      continue;
    }

    // A regular file the run may not write stays as it is, as opening it
    // for writing would refuse (a write-protected result is kept).
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      file.out.error = errno;
      return false;
    }
    file.target = target;
    if (stale == StaleTemporaries::remove) remove_stale_temporaries(directory_of(target));
    if (!make_temporary(file)) return false;
    set_mode(file.out.fd, exists, info);
    return true;
  }
  file.out.error = EAGAIN;
  return false;
}

bool commit_whole(WholeFile& file) {
  flush_out(file.out);
  if (file.temporary.empty()) return close_out(file.out);  // written directly

  // The content reaches the disk before the name points at it, so that a
  // crash of the system right after the rename cannot leave an empty or
  // partial file under the name.
  if (file.out.error == 0 && ::fdatasync(file.out.fd) != 0) file.out.error = errno;
  if (!close_out(file.out)) {
    discard_whole(file);
    return false;
  }
  return place_whole(file);
}

bool close_whole(WholeFile& file) {
  flush_out(file.out);
  if (file.temporary.empty()) return close_out(file.out);
  if (!close_out(file.out)) {
    discard_whole(file);
    return false;
  }
  return true;
}

bool place_whole(WholeFile& file) {
  if (file.temporary.empty()) return file.out.error == 0;
  EndingSignalsBlocked blocked;
  if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
    file.out.error = errno;
    ::unlink(file.temporary.c_str());
  }
  release_lock(file);
  forget_file(file.slot);
  file.slot = -1;
  file.temporary.clear();
  return file.out.error == 0;
}

void discard_whole(WholeFile& file) {
  if (file.out.fd >= 0) {
    file.out.buffer.clear();
    ::close(file.out.fd);
    file.out.fd = -1;
  }
  if (file.temporary.empty()) return;
  EndingSignalsBlocked blocked;
  ::unlink(file.temporary.c_str());
  release_lock(file);
  forget_file(file.slot);
  file.slot = -1;
  file.temporary.clear();
}

}  // namespace dorvenk
