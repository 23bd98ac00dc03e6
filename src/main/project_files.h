// New project files written whole and flushed before they answer, and the
// plain reads of a project: a file's text, whether an entry exists, the
// script list, and the layout of a new project folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "main/selected_projects.h"
#include "platform/files.h"

namespace tavrin::app {

inline constexpr std::size_t kJsonLimit = 33'554'432;
inline constexpr const char* kJsonTooLarge = "JSON exceeds 32 MiB limit";

// A new, writable file; the cap first, then missing folders, then O_EXCL creation.
platform::UniqueFd create_new_project_file(const std::string& path, std::size_t length);
// Every byte, then fsync.
void write_all_synced(int fd, std::string_view bytes);
void write_new_file_synced(const std::string& path, std::string_view text);

void create_project_skeleton(const std::string& folder);
// The text of a project file of at most 32 MiB that is valid UTF-8.
std::string read_project_json(const std::string& path);
bool project_entry_exists(const std::string& path);
std::vector<std::string> list_project_scripts(const SelectedProject& selected);

bool is_valid_utf8(std::string_view text);

}  // namespace tavrin::app
