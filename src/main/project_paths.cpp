/*
 * Checks and takes apart path text; check_no_links alone looks at the disk. The splitter keeps
 * empty parts and leaves it to its callers what they mean: project paths refuse them, the link
 * check and the folder comparison skip them. The two checks for project-relative and outside paths
 * throw, while the name and script tests return false and leave the failure to the caller.
 */
#include "main/project_paths.h"

#include <vector>

#include "platform/files.h"
#include "shell/shell.h"

namespace tavrin::app {
namespace {

// Gives one part more than there are separators: "/a/" becomes "", "a", "", and an empty text
// becomes one empty part.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows reserves these device names whatever the case or extension, so only the text before the
// first dot counts: "Aux.v1.ts" is reserved. The digit runs from 1 to 9, so "com1" is caught while
// "com0" and "com10" are not.
bool is_reserved_device_stem(std::string_view part) {
  std::string stem;
  for (char c : part.substr(0, part.find('.'))) stem.push_back(lower(c));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

void check_no_links(const std::string& path) {
  std::string so_far;
  std::vector<std::string> parts = split(path, '/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // An empty first part means a leading slash. For "/home//a" the prefixes looked at are "/",
    // "/home" and "/home/a".
    if (i == 0 && part.empty()) {
      so_far = "/";
    } else if (part.empty()) {
      continue;
    } else {
      if (!so_far.empty() && so_far.back() != '/') so_far.push_back('/');
      so_far += part;
    }
    if (platform::entry_kind(so_far) == platform::EntryKind::Link) throw shell::CommandFailure(kSymbolicLinks);
  }
}

std::vector<std::string> project_path_parts(const std::string& relative) {
  bool safe = !relative.empty();
  for (char c : relative) {
    if (!(is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '/')) safe = false;
  }
  if (safe) {
    for (const auto& part : split(relative, '/')) {
      if (part.empty() || part == "." || part == "..") safe = false;
    }
  }
  if (!safe) throw shell::CommandFailure(kUnsafeRelativePath);
  std::vector<std::string> parts = split(relative, '/');
  // The last part is the entry itself, hence the + 1: 33 parts are 32 folders and a file.
  if (relative.size() > kMaxRelativePathLength || parts.size() > kMaxProjectDepth + 1) {
    throw shell::CommandFailure(kPathTooDeep);
  }
  return parts;
}

void check_outside_path(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) throw shell::CommandFailure(kNulInPath);
  if (text.empty()) throw shell::CommandFailure("Paths and names must not be empty.");
}

bool is_project_script_path(std::string_view path) {
  if (path.size() < 8 || path.substr(0, 8) != "scripts/") return false;
  if (path.size() < 3 || path.substr(path.size() - 3) != ".ts") return false;
  // Every folder on the way is held to the same rules as the file: "scripts/a.d.ts" passes,
  // "scripts/.ts" and "scripts/con/a.ts" do not.
  for (const auto& part : split(path, '/')) {
    if (part.empty() || part.front() == '.' || part.back() == '.') return false;
    for (char c : part) {
      if (!(is_ascii_alnum(c) || c == '-' || c == '.' || c == '_')) return false;
    }
    if (is_reserved_device_stem(part)) return false;
  }
  return true;
}

bool check_project_folder_name(std::string_view name) {
  if (name.size() < 4 || name.size() > 85) return false;
  if (name.substr(name.size() - 4) != ".tvn") return false;
  for (char c : name) {
    if (!(is_ascii_alnum(c) || c == ' ' || c == '-' || c == '.' || c == '_')) return false;
  }
  if (name.front() == '.') return false;
  // The extension's dot must be the only one: "a.b.tvn" is refused.
  return name.substr(0, name.size() - 4).find('.') == std::string_view::npos;
}

// Works on text alone and ignores trailing slashes: "/a/b/" gives "/a" and "/a" gives "/", while
// "/" and a bare "a" give "".
std::string parent_path(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.find_last_of('/');
  if (slash == std::string::npos || trimmed == "/") return "";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

// "/a/b/" gives "b", and "/" gives an empty name.
std::string file_name(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Whole components are compared, so "/p/a.tvn2" is not inside "/p/a.tvn". The root has no
// components and therefore contains every path. ".." is compared as plain text, so callers need
// paths already free of it.
bool is_same_or_inside(const std::string& path, const std::string& folder) {
  auto components = [](const std::string& text) {
    std::vector<std::string> out;
    for (auto& part : split(text, '/')) {
      if (!part.empty() && part != ".") out.push_back(part);
    }
    return out;
  };
  auto inner = components(path);
  auto outer = components(folder);
  if (inner.size() < outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (inner[i] != outer[i]) return false;
  }
  return true;
}

}  // namespace tavrin::app
