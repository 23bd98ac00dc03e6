#include "main/prune.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "main/folder_chain.h"
#include "main/project_files.h"
#include "main/project_paths.h"
#include "main/save_lock.h"
#include "platform/error_sentences.h"
#include "platform/folder_entries.h"
#include "shell/shell.h"

namespace tavrin::app {
namespace {

using platform::EntryKind;
using platform::EntryStatus;
using platform::UniqueFd;

// The revision in `name` when it is exactly prefix + revision + ".json".
std::optional<std::string> revision_in(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kJson = ".json";
  if (name.size() != prefix.size() + 36 + kJson.size() || !name.starts_with(prefix) || !name.ends_with(kJson)) {
    return std::nullopt;
  }
  std::string_view revision = name.substr(prefix.size(), 36);
  if (!is_uuid_text(revision)) return std::nullopt;
  return std::string(revision);
}

// A payload file as the editor names it: the asset's id and ".json", the id
// made of path characters and not hidden.
bool is_payload_name(std::string_view name) {
  if (name.size() <= 5 || !name.ends_with(".json") || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

struct PartFolder {
  const char* folder;
  std::vector<std::string_view> prefixes;
};

const PartFolder kPartFolders[] = {
    {"scenes", {"main-", "catalog-"}},
    {"timelines", {"main-"}},
    {"vectors", {""}},
};
const char* const kPayloadFolders[] = {"assets/bitmaps", "assets/fonts"};

// What the kept manifests name.
struct Kept {
  std::set<std::string> revisions;
  std::set<std::string> paths;

  void note(const shell::Json& manifest) {
    if (!manifest.is_object()) return;
    auto text = [](const shell::Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); };
    if (auto revision = manifest.find("revision"); revision != manifest.end() && revision->is_string()) {
      revisions.insert(text(*revision));
    }
    for (const char* key : {"scene", "sceneCatalog", "timeline", "vectors"}) {
      if (auto path = manifest.find(key); path != manifest.end() && path->is_string()) paths.insert(text(*path));
    }
    auto document = manifest.find("document");
    if (document == manifest.end() || !document->is_object()) return;
    auto assets = document->find("assets");
    if (assets == document->end() || !assets->is_array()) return;
    for (const auto& asset : *assets) {
      if (!asset.is_object()) continue;
      if (auto path = asset.find("path"); path != asset.end() && path->is_string()) paths.insert(text(*path));
    }
  }
};

// The text of a manifest inside a held folder; nullopt when there is none.
// A link in its place is refused, never followed.
std::optional<std::string> read_manifest_at(int folder, const std::string& name) {
  auto status = platform::status_at(folder, name);
  if (!status) return std::nullopt;
  if (status->kind == EntryKind::Link) throw shell::CommandFailure(kSymbolicLinks);
  UniqueFd file = platform::open_for_reading_at(folder, name);
  if (platform::file_size(file.get()) > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  std::string text = platform::read_up_to(file.get(), kJsonLimit + 1);
  if (text.size() > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  return text;
}

std::optional<shell::Json> parse_manifest(const std::string& text) {
  shell::Json parsed = shell::Json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || parsed.value("format", "") != "tavrin-directory") return std::nullopt;
  return parsed;
}

// A current manifest must be understood: without it nothing can be known to be unused.
void note_current_manifest(int folder, const std::string& name, const std::string& shown, Kept& kept) {
  auto text = read_manifest_at(folder, name);
  if (!text) return;
  auto manifest = parse_manifest(*text);
  if (!manifest) throw shell::CommandFailure(shown + " is not a project manifest");
  kept.note(*manifest);
}

struct Candidate {
  int folder;
  std::string name;
  std::string shown;  // the project-relative path, for messages
};

// Opens a folder below the project folder one name at a time, never through
// a link; nullopt when it is missing or is not a plain folder.
std::optional<UniqueFd> open_below(int project, const std::string& relative) {
  UniqueFd current;
  int at = project;
  std::size_t start = 0;
  while (start <= relative.size()) {
    auto end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    try {
      current = platform::open_folder_at(at, relative.substr(start, end - start));
    } catch (const platform::OsError& error) {
      if (error.code() == ENOENT || error.code() == ENOTDIR || error.code() == ELOOP) return std::nullopt;
      throw;
    }
    at = current.get();
    start = end + 1;
  }
  return current;
}

// Regular files with no second name: a hard link planted under a part's name is left alone.
bool is_sole_file(const std::optional<EntryStatus>& status) {
  return status && status->kind == EntryKind::File && status->links == 1;
}

}  // namespace

void prune_project_folder(const SelectedProject& selected) {
  check_project_folder_identity(selected);
  FolderChain chain = hold_from(selected.access->folder.get());
  const int project = chain.top();
  for (const char* name : {".tavrin", "autosaves"}) hold_next_folder(chain, name, true);
  check_folder_chain(chain);
  const int autosaves = chain.last();
  // Both manifests' locks: no commit adds a snapshot or moves a manifest meanwhile.
  SaveLockGuard project_lock = acquire_save_lock(project, "project.json.lock");
  SaveLockGuard autosave_lock = acquire_save_lock(autosaves, "latest.json.lock");
  check_project_folder_identity(selected);
  check_folder_chain(chain);

  Kept kept;
  note_current_manifest(project, "project.json", "project.json", kept);
  note_current_manifest(autosaves, "latest.json", ".tavrin/autosaves/latest.json", kept);

  struct Snapshot {
    std::string name;
    EntryStatus status;
  };
  std::vector<Snapshot> snapshots;
  for (const auto& entry : platform::list_folder_fd(autosaves)) {
    if (entry.kind != EntryKind::File || !revision_in(entry.name, "previous-")) continue;
    auto status = platform::status_at(autosaves, entry.name);
    if (status && status->kind == EntryKind::File) snapshots.push_back({entry.name, *status});
  }
  std::sort(snapshots.begin(), snapshots.end(), [](const Snapshot& a, const Snapshot& b) {
    if (a.status.modified_ns != b.status.modified_ns) return a.status.modified_ns > b.status.modified_ns;
    return a.name > b.name;
  });
  std::vector<Candidate> remove;
  // Files written since the oldest kept snapshot stay even when nothing names
  // them yet: they may be a save that another editor is about to commit.
  std::optional<std::int64_t> horizon;
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    const Snapshot& snapshot = snapshots[i];
    if (i >= kKeptSnapshots) {
      remove.push_back({autosaves, snapshot.name, ".tavrin/autosaves/" + snapshot.name});
      continue;
    }
    horizon = snapshot.status.modified_ns;
    // A snapshot that is not a whole manifest (one cut short) names nothing.
    if (auto text = read_manifest_at(autosaves, snapshot.name)) {
      if (auto manifest = parse_manifest(*text)) kept.note(*manifest);
    }
  }

  std::vector<UniqueFd> held;
  auto unused = [&](const std::optional<EntryStatus>& status, const std::string& path) {
    return is_sole_file(status) && horizon && status->modified_ns < *horizon && !kept.paths.count(path);
  };
  for (const auto& part : kPartFolders) {
    auto folder = open_below(project, part.folder);
    if (!folder) continue;
    for (const auto& entry : platform::list_folder_fd(folder->get())) {
      if (entry.kind != EntryKind::File) continue;
      for (std::string_view prefix : part.prefixes) {
        auto revision = revision_in(entry.name, prefix);
        if (!revision) continue;
        std::string path = std::string(part.folder) + "/" + entry.name;
        if (!kept.revisions.count(*revision) && unused(platform::status_at(folder->get(), entry.name), path)) {
          remove.push_back({folder->get(), entry.name, path});
        }
      }
    }
    held.push_back(std::move(*folder));
  }
  for (const char* payloads : kPayloadFolders) {
    auto folder = open_below(project, payloads);
    if (!folder) continue;
    for (const auto& entry : platform::list_folder_fd(folder->get())) {
      if (entry.kind != EntryKind::File || !is_payload_name(entry.name)) continue;
      std::string path = std::string(payloads) + "/" + entry.name;
      if (unused(platform::status_at(folder->get(), entry.name), path)) remove.push_back({folder->get(), entry.name, path});
    }
    held.push_back(std::move(*folder));
  }

  // The decision stands only while both locks and the folder are still the ones it was made under.
  check_project_folder_identity(selected);
  check_folder_chain(chain);
  if (!is_save_lock_ours(project_lock) || !is_save_lock_ours(autosave_lock)) {
    throw shell::CommandFailure("The project save lock changed. Wait for other editors to finish, then retry.");
  }
  // Snapshots go first, so that an interrupted run leaves no kept manifest
  // naming a part file that is already gone.
  std::optional<std::string> first_failure;
  std::size_t failures = 0;
  for (const auto& candidate : remove) {
    try {
      auto status = platform::status_at(candidate.folder, candidate.name);
      if (status && status->kind != EntryKind::File) continue;
      platform::remove_file_at(candidate.folder, candidate.name);
    } catch (const platform::OsError& error) {
      if (error.code() == ENOENT) continue;
      if (!first_failure) first_failure = platform::with_reason("Cannot remove " + candidate.shown, error.what());
      ++failures;
    }
  }
  if (first_failure) {
    if (failures > 1) *first_failure += " (and " + std::to_string(failures - 1) + " more)";
    throw shell::CommandFailure(*first_failure);
  }
}

}  // namespace tavrin::app
