// The checks every project-relative path and new folder name passes before
// the host touches the disk.
#pragma once

#include <string>
#include <string_view>

namespace tavrin::app {

inline constexpr const char* kSymbolicLinks = "Symbolic links are not allowed";
inline constexpr const char* kUnsafeRelativePath = "Unsafe project-relative path";

// Looks at every prefix of the path without following links, from "/" down:
// a link fails with "Symbolic links are not allowed", a missing entry passes
// (so paths still to be made pass), another failure throws the system's text.
void check_no_links(const std::string& path);

// Joins a project-relative path ("/" separators, ASCII letters, digits, "-",
// ".", "_", no empty, "." or ".." parts) under the folder, then checks the
// joined path for links.
std::string join_project_path(const std::string& folder, const std::string& relative);

bool is_project_script_path(std::string_view path);
bool check_project_folder_name(std::string_view name);

// Path helpers on "/"-separated absolute paths.
std::string parent_path(const std::string& path);  // "" when there is none
std::string file_name(const std::string& path);
// True when `path` is `folder` or lies inside it, compared component by component.
bool is_same_or_inside(const std::string& path, const std::string& folder);

}  // namespace tavrin::app
