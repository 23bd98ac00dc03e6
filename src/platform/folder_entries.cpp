#include "platform/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tavrin::platform {
namespace {

struct CloseFolder {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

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
  status.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  status.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  return status;
}

}  // namespace

std::optional<EntryStatus> status_at(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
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

std::vector<FolderEntry> list_folder_at(int folder) {
  // fdopendir takes over its descriptor, so it gets a fresh one on the same folder.
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw OsError(errno);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int code = errno;
    ::close(fd);
    throw OsError(code);
  }
  std::unique_ptr<DIR, CloseFolder> owned(dir);
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    dirent* item = ::readdir(dir);
    if (!item) {
      if (errno != 0) throw OsError(errno);
      break;
    }
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::Other;
    switch (item->d_type) {
      case DT_LNK: kind = EntryKind::Link; break;
      case DT_DIR: kind = EntryKind::Folder; break;
      case DT_REG: kind = EntryKind::File; break;
      default: {
        struct stat info {};
        if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) throw OsError(errno);
        kind = kind_of(info.st_mode);
      }
    }
    entries.push_back({std::move(name), kind});
  }
  return entries;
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
  if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) != 0) throw OsError(errno);
}

}  // namespace tavrin::platform
