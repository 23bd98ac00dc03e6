// The checks every project-relative path and new folder name passes before
// the host touches the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::app {

inline constexpr const char* kSymbolicLinks = "Symbolic links are not allowed";
inline constexpr const char* kUnsafeRelativePath = "Unsafe project-relative path";
inline constexpr std::size_t kMaxRelativePathLength = 1024;
inline constexpr std::size_t kMaxProjectDepth = 32;
inline constexpr const char* kPathTooDeep = "Project-relative path exceeds 1024 characters or 32 folders.";
inline constexpr const char* kNulInPath = "Paths and names must not contain NUL characters.";

// Looks at every prefix of the path without following links, from "/" down:
// a link fails with "Symbolic links are not allowed", a missing entry passes
// (so paths still to be made pass), another failure throws the system's text.
void check_no_links(const std::string& path);

// The components of a project-relative path ("/" separators, ASCII letters,
// digits, "-", ".", "_", no empty, "." or ".." parts), at most 1024
// characters and 32 folders deep; nothing on disk is looked at.
std::vector<std::string> project_path_parts(const std::string& relative);

// Refuses a path or name from outside that holds a NUL character (which would
// cut it short at the system call) or is empty.
void check_outside_path(std::string_view text);

bool is_project_script_path(std::string_view path);
bool check_project_folder_name(std::string_view name);

// Path helpers on "/"-separated absolute paths.
std::string parent_path(const std::string& path);  // "" when there is none
std::string file_name(const std::string& path);
// True when `path` is `folder` or lies inside it, compared component by component.
bool is_same_or_inside(const std::string& path, const std::string& folder);

}  // namespace tavrin::app
