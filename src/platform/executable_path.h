// The absolute path of the running executable, recorded before main runs.
#pragma once

#include <optional>
#include <string>

namespace tavrin::platform {

std::optional<std::string> executable_path();
std::optional<std::string> executable_folder();

}  // namespace tavrin::platform
