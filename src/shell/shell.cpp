/*
 * Finds a request header by name, ignoring case; among repeated names the first one wins.
 */
#include "shell/shell.h"

#include <algorithm>
#include <cctype>

namespace tavrin::shell {

std::optional<std::string> CommandCall::header(std::string_view name) const {
  auto same = [](std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal would read past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const auto& [key, value] : headers) {
    if (same(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace tavrin::shell
