#include "files/link_guard.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dorvenk {
namespace {

// Links followed from the name to its target at most, as the system's own
// limit for one path (more: ELOOP, as open() would say).
constexpr int MAX_LINKS = 40;
// Longest link content read.
constexpr std::size_t LINK_TEXT_BYTES = 4096;

}  // namespace

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool link_may_be_followed(const std::string& link_path, uid_t link_owner) {
  const std::string directory = directory_of(link_path);
  struct stat info;
  if (::stat(directory.empty() ? "." : directory.c_str(), &info) != 0) return false;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || link_owner == ::geteuid() || link_owner == info.st_uid;
}

FileError resolve_links(const std::string& name, std::string& target) {
  target = name;
  std::string link(LINK_TEXT_BYTES, '\0');
  for (int hops = 0; hops <= MAX_LINKS; ++hops) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
    if (hops == MAX_LINKS) break;
    if (!link_may_be_followed(target, info.st_uid)) return PLANTED_LINK;
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= link.size()) return ENAMETOOLONG;
    const std::string content = link.substr(0, static_cast<std::size_t>(length));
    // A relative link is relative to the directory that holds it.
    target = !content.empty() && content.front() == '/' ? content : directory_of(target) + content;
  }
  return ELOOP;
}

}  // namespace dorvenk
