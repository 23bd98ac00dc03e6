/*
 * Reads the device and inode pair that tells whether two names or descriptors mean the same file.
 * An inode number is unique within one device, so both are needed.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace tavrin::platform {

std::optional<FileIdentity> identity_of_fd(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> identity_of_path(const std::string& path) {
  struct stat info {};
  // lstat answers for a link itself, not for its target.
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace tavrin::platform
