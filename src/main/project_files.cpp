/*
 * Reads, writes and lists the files of a project, working from held folder descriptors and entry
 * names instead of full paths. A read holds the file's folder, opens the file, then checks size
 * and UTF-8 before it returns text. Both listings confirm the selected folder's identity first,
 * walk down from its descriptor and return sorted project-relative paths. The staged-name test
 * drives the cleanup walk here and also the Save As copy, so changing a pattern changes both what
 * is deleted and what a copy leaves out.
 */
#include "main/project_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "main/project_paths.h"
#include "main/project_place.h"
#include "platform/folder_entries.h"
#include "shell/shell.h"

namespace tavrin::app {

void write_all_synced(int fd, std::string_view bytes) {
  platform::write_all(fd, bytes);
  platform::sync(fd);
}

void write_new_file_at(int folder, const std::string& name, std::string_view text) {
  if (text.size() > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  platform::UniqueFd file = platform::create_new_file_at(folder, name);
  // Taken before the first write, so the cleanup below can tell this file from another one put
  // under the same name meanwhile.
  platform::FileIdentity identity = platform::identity_of(file.get());
  try {
    write_all_synced(file.get(), text);
  } catch (...) {
    if (platform::identity_at(folder, name) == identity) {
      // A failed removal is swallowed, so the caller gets the write's failure and not the
      // cleanup's.
      try {
        platform::remove_file_at(folder, name);
      } catch (const std::exception&) {
      }
    }
    throw;
  }
}

void create_project_skeleton(int folder) {
  static const char* const kFolders[] = {
      "scenes",        "timelines",    "symbols",      "vectors",         "scripts",  "assets/images",     "assets/audio",
      "assets/video",  "assets/fonts", "assets/imported", "settings", ".tavrin/autosaves", ".tavrin/cache"};
  for (const char* relative : kFolders) {
    // Each chain starts again at the project folder. The list has no bare "assets" or ".tavrin"
    // because creating is on for every level of a path.
    FolderChain chain = hold_from(folder);
    hold_folders(chain, project_path_parts(relative), true);
  }
  // The temporary descriptor lives until the end of the full statement, so the folder stays open
  // for the whole write.
  write_new_file_at(platform::open_folder_at(folder, "scripts").get(), "main.ts",
                    "// TypeScript source preserved; runtime planned for M5.\n");
  write_new_file_at(platform::open_folder_at(folder, "settings").get(), "export.json", "{\"format\":\"html\"}\n");
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII, the bulk of any manifest, are passed eight bytes at a time.
    while (i + 8 <= text.size()) {
      std::uint64_t word;
      // Copied because text.data() + i need not be aligned for a 64-bit load.
      std::memcpy(&word, text.data() + i, 8);
      // The mask holds the top bit of each of the eight bytes, so byte order does not matter; one
      // byte of 0x80 or more sends the group to the decoder below.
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
    // The last continuation byte sits at i + extra. E2 82 AC has extra 2: at i = 0 a size of 3
    // passes, while a text cut to 2 bytes fails here before the loop reads past its end.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts at 0x2, becomes 0x82 and ends as
      // 0x20AC.
      code = (code << 6) | (next & 0x3f);
    }
    static const std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // The minimum, indexed by the count of continuation bytes, refuses overlong forms: C0 AF
    // decodes to 0x2F, below 0x80. Surrogates and codes above 0x10FFFF are refused as well.
    if (code < kMinimum[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

std::string read_project_text(int fd) {
  std::uint64_t size = platform::file_size(fd);
  if (size > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  // One byte more than the limit is asked for, so a file that grew after its size was taken is
  // still noticed.
  std::string text = platform::read_up_to(fd, kJsonLimit + 1);
  if (text.size() > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  if (!is_valid_utf8(text)) throw shell::CommandFailure("stream did not contain valid UTF-8");
  return text;
}

std::string read_project_json(const SelectedProject& selected, const std::string& relative) {
  // Creating is off, so reading a path with a missing folder does not make that folder. The text
  // is returned unparsed.
  ProjectPlace place = hold_project_place(selected, relative, false);
  platform::UniqueFd file = platform::open_for_reading_at(place.chain.last(), place.name);
  return read_project_text(file.get());
}

bool project_entry_exists(const SelectedProject& selected, const std::string& relative) {
  try {
    ProjectPlace place = hold_project_place(selected, relative, false);
    return platform::entry_kind_at(place.chain.last(), place.name) != platform::EntryKind::Missing;
  } catch (const platform::OsError& error) {
    // A missing folder on the way, or a file where a folder should be, means the entry cannot
    // exist. Other errors go on to the caller, so an unreadable folder is not reported as an
    // absent entry.
    if (error.code() == ENOENT || error.code() == ENOTDIR) return false;
    throw;
  }
}

namespace {

// One folder of the script walk: its entries, then its subfolders below it,
// each opened from the held folder above; depth and entry count are bounded.
void collect_scripts(int folder, const std::string& relative, std::size_t depth, std::size_t& seen,
                     std::vector<std::string>& scripts) {
  if (depth > kMaxProjectDepth) throw shell::CommandFailure(kScriptListTooLarge);
  std::vector<platform::FolderEntry> entries;
  try {
    // The limit covers the whole walk and counts every entry, not just scripts: after 9,990
    // entries this folder may hold 10. Keeping seen within the limit also keeps the unsigned
    // subtraction from wrapping.
    entries = platform::list_folder_fd(folder, kScriptListLimit - seen);
  } catch (const platform::OsError& error) {
    if (error.code() == E2BIG) throw shell::CommandFailure(kScriptListTooLarge);
    throw;
  }
  seen += entries.size();
  for (const auto& entry : entries) {
    if (!is_valid_utf8(entry.name) || entry.kind == platform::EntryKind::Link) continue;
    std::string path = relative + "/" + entry.name;
    if (entry.kind == platform::EntryKind::Folder) {
      // Probes the folder with a sample file name: if that would not be a script path, nothing
      // below can be one, so folders such as "scripts/.git" are not entered.
      if (!is_project_script_path(path + "/file.ts")) continue;
      platform::UniqueFd below;
      try {
        below = platform::open_folder_at(folder, entry.name);
      } catch (const platform::OsError&) {
        continue;  // gone or swapped for a link since it was listed
      }
      collect_scripts(below.get(), path, depth + 1, seen, scripts);
    } else if (is_project_script_path(path)) {
      scripts.push_back(path);
    }
  }
}

// Best-effort cleanup: failures are swallowed at each level so the walk can go on with other
// entries. The budget is shared by reference across the whole walk; a folder that cannot be listed
// within what is left of it is passed over without using any.
void remove_staged_below(int folder, std::size_t depth, std::size_t& budget) {
  std::vector<platform::FolderEntry> entries;
  try {
    entries = platform::list_folder_fd(folder, budget);
  } catch (const std::exception&) {
    return;
  }
  budget -= entries.size();
  for (const auto& entry : entries) {
    try {
      if (entry.kind == platform::EntryKind::File && is_staged_file_name(entry.name)) {
        platform::remove_file_at(folder, entry.name);
      } else if (entry.kind == platform::EntryKind::Folder && depth < kMaxProjectDepth) {
        platform::UniqueFd below = platform::open_folder_at(folder, entry.name);
        remove_staged_below(below.get(), depth + 1, budget);
      }
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

// Checks the layout only: 32 lower-case hexadecimal digits and hyphens at four fixed places, 36
// characters in all. Version and variant digits are not looked at.
bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::vector<std::string> list_project_scripts(const SelectedProject& selected) {
  check_project_folder_identity(selected);
  int root = selected.access->folder.get();
  platform::EntryKind kind = platform::entry_kind_at(root, "scripts");
  if (kind == platform::EntryKind::Missing) return {};
  // A link at "scripts" itself fails the request, while links further down are merely skipped.
  if (kind == platform::EntryKind::Link) throw shell::CommandFailure(kSymbolicLinks);
  if (kind != platform::EntryKind::Folder) return {};
  platform::UniqueFd scripts_folder = platform::open_folder_at(root, "scripts");
  std::vector<std::string> scripts;
  std::size_t seen = 0;
  collect_scripts(scripts_folder.get(), "scripts", 1, seen, scripts);
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

bool is_staged_file_name(std::string_view name) {
  auto ends_tmp = name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
  // The prefix has 14 characters and ".tmp" has 4, so 18 come off and a 54-character name leaves
  // the 36 of a UUID. The prefix ends in "-" and cannot overlap ".tmp", so the size is at least 18
  // and the subtraction cannot wrap.
  if (ends_tmp && name.substr(0, 14) == ".tavrin-write-") return is_uuid_text(name.substr(14, name.size() - 18));
  if (ends_tmp) return is_uuid_text(name.substr(0, name.size() - 4));
  if (name.size() != 10 || name.substr(0, 4) != ".tmp") return false;
  for (char c : name.substr(4)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void remove_stale_staged_files(int project_folder) {
  std::size_t budget = 100'000;
  remove_staged_below(project_folder, 0, budget);
}

std::vector<std::string> list_manifest_snapshots(const SelectedProject& selected) {
  check_project_folder_identity(selected);
  int root = selected.access->folder.get();
  if (platform::entry_kind_at(root, ".tavrin") != platform::EntryKind::Folder) return {};
  platform::UniqueFd tavrin = platform::open_folder_at(root, ".tavrin");
  if (platform::entry_kind_at(tavrin.get(), "autosaves") != platform::EntryKind::Folder) return {};
  platform::UniqueFd autosaves = platform::open_folder_at(tavrin.get(), "autosaves");
  std::vector<std::string> snapshots;
  for (const auto& entry : platform::list_folder_fd(autosaves.get())) {
    std::string_view name = entry.name;
    // 9 characters of prefix, 36 of UUID and 5 of ".json" make 50, which puts the extension at 45.
    bool snapshot = name.size() == 50 && name.substr(0, 9) == "previous-" && name.substr(45) == ".json" &&
                    is_uuid_text(name.substr(9, 36));
    if (entry.kind == platform::EntryKind::File && snapshot) snapshots.push_back(".tavrin/autosaves/" + entry.name);
  }
  // Sorted by UUID text; file times play no part in the order.
  std::sort(snapshots.begin(), snapshots.end());
  return snapshots;
}

}  // namespace tavrin::app
