#include "main/project_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "main/project_paths.h"
#include "shell/shell.h"

namespace tavrin::app {

platform::UniqueFd create_new_project_file(const std::string& path, std::size_t length) {
  if (length > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  std::string parent = parent_path(path);
  if (parent.empty()) throw shell::CommandFailure("Invalid file");
  platform::create_folders(parent);
  return platform::create_new_file(path);
}

void write_all_synced(int fd, std::string_view bytes) {
  platform::write_all(fd, bytes);
  platform::sync(fd);
}

void write_new_file_synced(const std::string& path, std::string_view text) {
  platform::UniqueFd file = create_new_project_file(path, text.size());
  write_all_synced(file.get(), text);
}

void create_project_skeleton(const std::string& folder) {
  static const char* const kFolders[] = {
      "scenes",        "timelines",    "symbols",      "vectors",         "scripts",  "assets/images",     "assets/audio",
      "assets/video",  "assets/fonts", "assets/imported", "settings", ".tavrin/autosaves", ".tavrin/cache"};
  for (const char* relative : kFolders) platform::create_folders(folder + "/" + relative);
  write_new_file_synced(folder + "/scripts/main.ts", "// TypeScript source preserved; runtime planned for M5.\n");
  write_new_file_synced(folder + "/settings/export.json", "{\"format\":\"html\"}\n");
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII, the bulk of any manifest, are passed eight bytes at a time.
    while (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i == text.size()) break;
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xe0) == 0xc0) {
      extra = 1;
      code = byte & 0x1f;
    } else if ((byte & 0xf0) == 0xe0) {
      extra = 2;
      code = byte & 0x0f;
    } else if ((byte & 0xf8) == 0xf0) {
      extra = 3;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    static const std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

std::string read_project_json(const std::string& path) {
  platform::UniqueFd file = platform::open_for_reading(path);
  std::uint64_t size = platform::file_size(file.get());
  if (size > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  std::string text = platform::read_up_to(file.get(), kJsonLimit + 1);
  if (text.size() > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  if (!is_valid_utf8(text)) throw shell::CommandFailure("stream did not contain valid UTF-8");
  return text;
}

bool project_entry_exists(const std::string& path) { return platform::followed_kind(path).has_value(); }

std::vector<std::string> list_project_scripts(const SelectedProject& selected) {
  std::vector<std::string> stack = {"scripts"};
  std::vector<std::string> scripts;
  while (!stack.empty()) {
    std::string relative = stack.back();
    stack.pop_back();
    std::string folder = join_project_path(selected.folder, relative);
    if (!platform::followed_kind(folder)) continue;
    for (const auto& entry : platform::list_folder(folder)) {
      if (!is_valid_utf8(entry.name) || entry.kind == platform::EntryKind::Link) continue;
      std::string path = relative + "/" + entry.name;
      if (entry.kind == platform::EntryKind::Folder) {
        if (is_project_script_path(path + "/file.ts")) stack.push_back(path);
      } else if (is_project_script_path(path)) {
        scripts.push_back(path);
      }
    }
  }
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

}  // namespace tavrin::app
