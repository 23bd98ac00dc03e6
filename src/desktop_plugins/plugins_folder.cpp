#include "desktop_plugins/plugins_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/executable_path.h"

namespace tavrin::plugins {

void ensure_plugins_folder() {
  auto folder = platform::executable_folder();
  if (!folder) return;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(*folder) / "plugins", ignored);
}

}  // namespace tavrin::plugins
