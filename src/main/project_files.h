// New project files written whole and flushed before they answer, and the
// plain reads of a project: a file's text, whether an entry exists, the
// script list, the kept manifest copies, the layout of a new project folder,
// and the removal of staged files a killed run left behind.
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
inline constexpr std::size_t kScriptListLimit = 10'000;
inline constexpr const char* kScriptListTooLarge =
    "The scripts folder holds more than 10,000 entries or 32 levels of folders.";

// Every byte, then fsync.
void write_all_synced(int fd, std::string_view bytes);
// A new file in a held folder, written whole and flushed; a failed write
// removes the file again, so no partial file stays behind.
void write_new_file_at(int folder, const std::string& name, std::string_view text);

// The folders and first files of a new project, inside a held (empty) folder.
void create_project_skeleton(int folder);
// The text of an open project file of at most 32 MiB that is valid UTF-8.
std::string read_project_text(int fd);
std::string read_project_json(const SelectedProject& selected, const std::string& relative);
bool project_entry_exists(const SelectedProject& selected, const std::string& relative);
std::vector<std::string> list_project_scripts(const SelectedProject& selected);
// The copies of replaced manifests (".tavrin/autosaves/previous-<uuid>.json"), sorted.
std::vector<std::string> list_manifest_snapshots(const SelectedProject& selected);

// True for the names of files this host stages beside their target
// (".tavrin-write-<uuid>.tmp", "<uuid>.tmp", ".tmp" and six letters or digits).
bool is_staged_file_name(std::string_view name);

// A revision or staging name as the editor and the host draw them: a UUID in
// lower-case hexadecimal.
bool is_uuid_text(std::string_view text);

// Removes staged files of those names anywhere in a held project folder,
// as far as they can be removed; never follows a link.
void remove_stale_staged_files(int project_folder);

bool is_valid_utf8(std::string_view text);

}  // namespace tavrin::app
