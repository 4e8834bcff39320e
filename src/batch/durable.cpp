#include "batch/durable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace dorvenk {
namespace {

// The directory part of `path`, "." for a bare name.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

struct SyncedDevice {
  dev_t device;
  int error;  // 0 when its syncfs succeeded
};

// Syncs the file system of `directory` unless one of `synced` is it; the
// errno that fails the files there, or 0.
int sync_file_system(const std::string& directory, std::vector<SyncedDevice>& synced) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info;
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else {
    bool found = false;
    for (const SyncedDevice& device : synced) {
      if (device.device == info.st_dev) {
        error = device.error;
        found = true;
        break;
      }
    }
    if (!found) {
      error = ::syncfs(fd) == 0 ? 0 : errno;
      synced.push_back({info.st_dev, error});
    }
  }
  ::close(fd);
  return error;
}

// Syncs the data of one closed temporary file; the errno, or 0.
int sync_one_file(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  const int error = ::fdatasync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace

void place_durably(std::span<WholeFile* const> files, std::span<int> errors) {
  // One result alone is synced by itself: a sync of the whole file system
  // would also wait for every other writer's data there.
  const bool alone = files.size() == 1;
  std::vector<SyncedDevice> synced;
  for (std::size_t i = 0; i < files.size(); ++i) {
    WholeFile& file = *files[i];
    errors[i] = 0;
    // A name written directly (a device) has nothing to rename.
    if (file.temporary.empty()) continue;
    errors[i] = alone ? sync_one_file(file.temporary) : sync_file_system(directory_of(file.temporary), synced);
    if (errors[i] != 0) discard_whole(file);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (errors[i] != 0) continue;
    if (!place_whole(*files[i])) errors[i] = files[i]->out.error.system();
  }
}

}  // namespace dorvenk
