// A file's identity: the device and inode it lives on, compared again before
// every step that relies on a folder or file still being the same one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Identity of an open descriptor; nullopt when it cannot be read.
std::optional<FileIdentity> identity_of_fd(int fd);
// Identity of a path, without following a final symbolic link.
std::optional<FileIdentity> identity_of_path(const std::string& path);

}  // namespace tavrin::platform
