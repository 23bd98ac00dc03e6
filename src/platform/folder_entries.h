// Entries of a folder held open by descriptor: their status without
// following a link, listing, reading, hard links and removal by name, so
// that a caller working inside a held folder never resolves a path again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tavrin::platform {

// What lstat tells about an entry; times in nanoseconds since the epoch.
struct EntryStatus {
  EntryKind kind = EntryKind::Missing;
  FileIdentity identity;
  std::uint64_t size = 0;
  std::uint64_t links = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
};

// The status of `name` inside `folder`, not following a link; nullopt when
// there is no such entry. Any other failure throws OsError.
std::optional<EntryStatus> status_at(int folder, const std::string& name);
EntryStatus status_of(int fd);  // throws OsError

// Opens `name` inside `folder` for reading, never following a link; throws OsError.
UniqueFd open_for_reading_at(int folder, const std::string& name);

// A second name for an existing file (linkat without following a link);
// the new name must not exist. Throws OsError.
void link_at(int from_folder, const std::string& from, int to_folder, const std::string& to);

}  // namespace tavrin::platform
