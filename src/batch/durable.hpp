// Many results made durable by one sync of their file system each, instead
// of one fdatasync per result.
//
// A result is written whole into a temporary file beside its name and
// closed (close_whole); once a group of them is ready, each file system
// that holds one is synced once (syncfs), and only then is each renamed
// onto its name (place_whole). As with one fdatasync per result, a name
// points at its new content only once that content is on disk, so a crash
// of the system leaves either the earlier file or the whole new one; but
// the journal is committed once per group, not once per file.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "files/whole_file.hpp"

namespace dorvenk {

// Results that wait for their rename at most, before a group is made
// durable: each stays remembered for removal at a signal until then.
inline constexpr int MAX_PENDING_RESULTS = 64;

// Syncs every file system that holds one of `files` (closed temporaries),
// or a single file's data alone, then renames each onto its name. errors[i] is 0 for a file put in place,
// else the errno of the sync or rename that failed it (its temporary is then
// removed and its name keeps what it held).
void place_durably(std::span<WholeFile* const> files, std::span<int> errors);

}  // namespace dorvenk
