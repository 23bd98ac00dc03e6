#include "shell/json_faults.h"

#include <cstdio>

namespace tavrin::shell {

std::string json_fault_place(const nlohmann::json::parse_error& error) {
  // The parser states the place as "at line L, column C" in its own text;
  // a fault without one (an empty text) is placed by its byte.
  std::string text = error.what();
  unsigned long line = 0, column = 0;
  auto at = text.find(" at line ");
  if (at != std::string::npos && std::sscanf(text.c_str() + at, " at line %lu, column %lu", &line, &column) == 2) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }
  return "byte " + std::to_string(error.byte);
}

std::string json_value_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "true or false";
    case nlohmann::json::value_t::string: return "a text";
    case nlohmann::json::value_t::number_integer: return value.get<std::int64_t>() < 0 ? "a negative number" : "the number " + value.dump();
    case nlohmann::json::value_t::number_unsigned: return "the number " + value.dump();
    case nlohmann::json::value_t::number_float: return "a number with a fraction or exponent";
    case nlohmann::json::value_t::array: return "a list";
    default: return "an object";
  }
}

}  // namespace tavrin::shell
