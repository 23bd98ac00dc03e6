// The argument "request" of project_operation, and the files of a web-folder export.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/command_args.h"

namespace tavrin::app {

struct Entry {
  std::string path;
  std::optional<std::string> text;
  std::optional<std::string> base64;
};

struct Request {
  std::string op;
  std::optional<std::string> project;
  std::optional<std::string> source;
  std::optional<std::string> path;
  std::optional<std::string> content;
  std::optional<std::string> expected;
  std::optional<std::vector<Entry>> files;
};

// Reads an object by field name, or an array of the fields in order (op,
// project, source, path, content, expected, files); unknown keys are ignored.
Request read_request(CommandArgs& args, const std::string& key);

}  // namespace tavrin::app
