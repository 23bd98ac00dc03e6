// The nesting bound of every JSON text the host parses from a page or a
// test driver: arrays and objects nested deeper than 512 levels are refused
// before parsing, so no parse, copy, dump or destruction recurses further.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrin::shell {

inline constexpr std::size_t kMaxJsonDepth = 512;
inline constexpr const char* kJsonTooDeep = "JSON arguments are nested deeper than 512 levels.";

// True when the text opens more than `limit` arrays or objects at once
// (brackets inside strings do not count). Malformed text is left to the parser.
bool json_nesting_exceeds(std::string_view text, std::size_t limit = kMaxJsonDepth);

}  // namespace tavrin::shell
