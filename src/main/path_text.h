// Paths for the page and by their components: a path as text, in which
// bytes that are not UTF-8 become U+FFFD, and whether one path lies inside
// another.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tavrin::app {

inline std::string path_text(const std::string& path) {
  auto quoted = nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(quoted).get<std::string>();
}

// Whether `inner`'s components begin with all of `outer`'s.
inline bool path_lies_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto a = outer.begin();
  auto b = inner.begin();
  for (; a != outer.end(); ++a, ++b) {
    if (b == inner.end() || *a != *b) return false;
  }
  return true;
}

}  // namespace tavrin::app
