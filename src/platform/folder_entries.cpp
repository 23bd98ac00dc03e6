/*
 * Looks up, opens and links entries by name relative to a folder descriptor, so each lookup starts
 * from the held folder. Both status calls fill a stat and share one conversion to EntryStatus.
 * Failures become OsError carrying errno, except that status_at answers nullopt for a missing
 * entry.
 */
#include "platform/folder_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tavrin::platform {
namespace {

EntryKind kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

EntryStatus status_from(const struct stat& info) {
  EntryStatus status;
  status.kind = kind_of(info.st_mode);
  status.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  // Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns become 2,000,000,005.
  status.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  status.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  return status;
}

}  // namespace

std::optional<EntryStatus> status_at(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // Only ENOENT counts as missing; a denied search, for example, throws rather than passing for
    // absence.
    if (errno == ENOENT) return std::nullopt;
    throw OsError(errno);
  }
  return status_from(info);
}

EntryStatus status_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw OsError(errno);
  return status_from(info);
}

UniqueFd open_for_reading_at(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw OsError(errno);
  UniqueFd owned(fd);
  // Reading blocks again once the file is open (a FIFO would have stopped the open).
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return owned;
}

void link_at(int from_folder, const std::string& from, int to_folder, const std::string& to) {
  // Flag 0 leaves out AT_SYMLINK_FOLLOW, so when `from` is a link, the link itself gets the second
  // name, not its target.
  if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) != 0) throw OsError(errno);
}

}  // namespace tavrin::platform
