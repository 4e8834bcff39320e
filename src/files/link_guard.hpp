// Symbolic links the tool follows on its own, under the kernel's rule for
// shared directories.
//
// In a sticky, world-writable directory (such as /tmp) anyone may make a
// name, but only its owner (or the directory's) may take it away. A link
// planted there by another user could send a file the tool writes into a
// file of the user's own. The kernel refuses to follow such links where
// fs.protected_symlinks is set; the tool resolves the result file's links
// itself, so it applies the same rule, on every system: a link in a sticky,
// world-writable directory is followed only when it belongs to the user or
// to the directory's owner.
#pragma once

#include <sys/types.h>

#include <string>

#include "files/text_file.hpp"

namespace dorvenk {

// The directory part of `path` with its final "/", or "" for a bare name.
[[nodiscard]] std::string directory_of(const std::string& path);

// True when the link at `link_path`, owned by `link_owner`, may be followed:
// its directory is not both sticky and world-writable, or the link belongs
// to the effective user or to the directory's owner. False also when the
// directory cannot be looked at.
[[nodiscard]] bool link_may_be_followed(const std::string& link_path, uid_t link_owner);

// Follows symbolic links from `name` as open() would, to the name that
// finally holds (or will hold) the file: `target`, which may not exist yet.
// 0 when it got there; else why not: an errno (a link that cannot be read,
// ELOOP for a chain too long) or PLANTED_LINK for a link the rule above
// does not let the tool follow.
[[nodiscard]] FileError resolve_links(const std::string& name, std::string& target);

}  // namespace dorvenk
