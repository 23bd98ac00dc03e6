/*
 * Turns the JSON value of one command argument into a Request, accepting either named fields or an
 * array in fixed order. The value is taken out of the arguments once, the known fields are located
 * as pointers into it, and the strings are then moved out, so that JSON is spent afterwards. A
 * wrong type, or a missing op or entry path, goes to args.fail, which must not return because the
 * following lines use the checked value.
 */
#include "main/project_request.h"

#include <array>

namespace tavrin::app {
namespace {

// The order serves both array requests and the indices used in read_request: ["x", "y"] sets op
// and project and leaves the other five absent.
constexpr std::array<const char*, 7> kFields = {"op", "project", "source", "path", "content", "expected", "files"};

std::optional<std::string> optional_text(const CommandArgs& args, const std::string& key, shell::Json* value,
                                         const char* field) {
  // A missing field and an explicit null count the same; an empty string is still a value.
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) args.fail(key, std::string("invalid type for field `") + field + "`: expected a string");
  return std::move(value->get_ref<std::string&>());
}

Entry read_entry(const CommandArgs& args, const std::string& key, shell::Json& value) {
  Entry entry;
  auto text_field = [&](const char* name, std::size_t index) -> shell::Json* {
    if (value.is_object()) {
      auto it = value.find(name);
      return it == value.end() ? nullptr : &*it;
    }
    return index < value.size() ? &value[index] : nullptr;
  };
  if (!value.is_object() && !value.is_array()) args.fail(key, "invalid type for field `files`: expected an entry");
  auto path = optional_text(args, key, text_field("path", 0), "path");
  if (!path) args.fail(key, "missing field `path` in an entry of `files`");
  entry.path = *path;
  entry.text = optional_text(args, key, text_field("text", 1), "text");
  entry.base64 = optional_text(args, key, text_field("base64", 2), "base64");
  return entry;
}

}  // namespace

Request read_request(CommandArgs& args, const std::string& key) {
  shell::Json value = args.take_value(key);
  if (!value.is_object() && !value.is_array()) args.fail(key, "invalid type: expected a request object");
  std::array<shell::Json*, kFields.size()> fields{};
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (value.is_object()) {
      auto it = value.find(kFields[i]);
      fields[i] = it == value.end() ? nullptr : &*it;
    } else {
      fields[i] = i < value.size() ? &value[i] : nullptr;
    }
  }
  Request request;
  auto op = optional_text(args, key, fields[0], "op");
  if (!op) args.fail(key, "missing field `op`");
  request.op = *op;
  request.project = optional_text(args, key, fields[1], "project");
  request.source = optional_text(args, key, fields[2], "source");
  request.path = optional_text(args, key, fields[3], "path");
  request.content = optional_text(args, key, fields[4], "content");
  request.expected = optional_text(args, key, fields[5], "expected");
  // An empty list gives a present but empty vector, which callers can tell from an absent field.
  if (fields[6] && !fields[6]->is_null()) {
    if (!fields[6]->is_array()) args.fail(key, "invalid type for field `files`: expected a list");
    std::vector<Entry> files;
    for (auto& item : *fields[6]) files.push_back(read_entry(args, key, item));
    request.files = std::move(files);
  }
  return request;
}

}  // namespace tavrin::app
