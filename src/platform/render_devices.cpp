/*
 * Tells whether a usable render device exists, either at one given path or by scanning the DRI
 * folder up to the first match.
 */
#include "platform/render_devices.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

namespace tavrin::platform {
namespace {

constexpr const char* kDriFolder = "/dev/dri";
constexpr std::string_view kRenderPrefix = "renderD";

bool usable_device(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  // access checks against the real user and group IDs and opens nothing.
  return ::access(path.c_str(), R_OK | W_OK) == 0;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool has_render_node(const std::optional<std::string>& device_file) {
  // A given path settles the answer alone, without falling back to the scan; an empty one counts
  // as not given.
  if (device_file && !device_file->empty()) return usable_device(*device_file);
  std::unique_ptr<DIR, DirCloser> folder(::opendir(kDriFolder));
  if (!folder) return false;
  while (const dirent* entry = ::readdir(folder.get())) {
    std::string_view name(entry->d_name);
    // renderD128 passes, card0 is skipped.
    if (name.substr(0, kRenderPrefix.size()) != kRenderPrefix) continue;
    if (usable_device(std::string(kDriFolder) + "/" + std::string(name))) return true;
  }
  return false;
}

}  // namespace tavrin::platform
