// The applied desktop theme: a random token and its folder, behind one lock.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace tavrin::themes {

struct AppliedTheme {
  std::string token;
  std::string folder;
};

struct DesktopTheme {
  std::mutex mutex;
  std::optional<AppliedTheme> applied;
};

}  // namespace tavrin::themes
