// JSON faults told to the person who wrote the file: where a text stops
// being JSON, and what a value is instead of what a field expects, without
// the JSON library's codes or the bytes it last read.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavrin::shell {

// Where a parser fault lies, "line 1, column 2", for sentences such as
// "plugin.json is not valid JSON (line 1, column 2).".
std::string json_fault_place(const nlohmann::json::parse_error& error);

// What a value is, for "… not a text.": "null", "true or false", "a text",
// "a negative number", "the number 70000", "a number with a fraction or
// exponent", "a list" or "an object".
std::string json_value_kind(const nlohmann::json& value);

}  // namespace tavrin::shell
