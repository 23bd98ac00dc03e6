/*
 * Turns a folder of plug-in subfolders into a JSON answer of accepted manifests and sentences
 * about the rejected ones. A scan opens the folder once and reaches its candidates through that
 * one descriptor, so a path swapped midway does not redirect it. Each candidate passes from a
 * size-limited read through strict JSON parsing to checks of API version, ID and texts, and the
 * first failing step supplies its issue. Problems with the folder itself travel as an internal
 * exception that the scan turns into an issue, while a problem with one candidate leaves the
 * others unaffected.
 */
#include "desktop_plugins/plugins_folder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "config/app_context.h"
#include "main/path_text.h"
#include "platform/user_folders.h"
#include "platform/files.h"
#include "platform/folder_entries.h"
#include "shell/json_faults.h"

namespace tavrin::plugins {
namespace fs = std::filesystem;
namespace {

// Both limits also appear as words in the issue texts ("512 entries", "16 KiB", which is 16 * 1024
// = 16384), so a changed number needs its sentence changed too.
constexpr std::size_t kEntryLimit = 512;
constexpr std::size_t kManifestLimit = 16384;

// Ends a scan before any candidate is read; scan_plugins_folder catches it and puts the folder's
// path in front of the text.
struct Stop {
  std::string text;
};

// Finds U+0000 to U+001F, U+007F, and U+0080 to U+009F, which UTF-8 writes as C2 80 to C2 9F. Only
// the upper bound of the second byte is tested because valid UTF-8 has nothing below 80 after C2.
// Tabs and line breaks count as control characters too.
bool is_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
  }
  return false;
}

// Unicode White_Space at either end, as UTF-8 byte sequences.
std::string_view trim_white_space(std::string_view text) {
  static const std::string_view kSpaces[] = {
      "\t", "\n", "\v", "\f", "\r", " ", "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
      "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
      "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
  // Removing one space can expose another that stands earlier in the table, so passes repeat until
  // one removes nothing. With U+00A0 followed by " ", the first pass strips the U+00A0 and the
  // second the plain space.
  bool changed = true;
  while (changed && !text.empty()) {
    changed = false;
    for (auto space : kSpaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        changed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        changed = true;
      }
    }
  }
  return text;
}

// Needs at least two dot-separated parts, each starting with a to z and going on with a to z, 0 to
// 9 or hyphens. "example.my-plugin" passes; "example" has no dot, "a..b" and "a." have an empty
// part, and "a.1b" has a part starting with a digit.
bool is_namespaced_id(const std::string& id) {
  if (id.size() > 128 || id.find('.') == std::string::npos) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = id.find('.', start);
    // For the last part `dot` is npos, and substr cuts the huge count down to the rest of the
    // text.
    std::string_view part = std::string_view(id).substr(start, dot - start);
    if (part.empty() || part.front() < 'a' || part.front() > 'z') return false;
    for (char c : part) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

// The limits count UTF-8 bytes, not characters. Trimming serves the emptiness test only: the
// manifest keeps its outer spaces. A description may be empty, since it is optional.
bool has_valid_texts(const shell::Json& manifest) {
  auto name = manifest["name"].get<std::string>();
  auto version = manifest["version"].get<std::string>();
  auto description = manifest["description"].get<std::string>();
  return !trim_white_space(name).empty() && !trim_white_space(version).empty() && name.size() <= 128 &&
         version.size() <= 64 && description.size() <= 1024 && !is_control(name) && !is_control(version) &&
         !is_control(description);
}

// The manifest of one candidate folder, or the sentence of its issue;
// nothing when the folder holds no "plugin.json".
// A folder swapped for a link since the listing counts as absent.
std::optional<std::variant<shell::Json, std::string>> read_candidate(int root, const std::string& name) {
  using Result = std::variant<shell::Json, std::string>;
  std::string text;
  try {
    platform::UniqueFd held;
    try {
      held = platform::open_folder_at(root, name);
    } catch (const platform::OsError& error) {
      if (error.code() == ELOOP || error.code() == ENOTDIR || error.code() == ENOENT) return std::nullopt;
      // Other errors, such as a denied permission, reach the outer catch and become this
      // candidate's issue instead of ending the scan.
      throw;
    }
    auto status = platform::status_at(held.get(), "plugin.json");
    if (!status) return std::nullopt;
    if (status->kind != platform::EntryKind::File) return Result(std::string("plugin.json must be a regular file."));
    if (status->size > kManifestLimit) return Result(std::string("plugin.json exceeds 16 KiB."));
    platform::UniqueFd file = platform::open_for_reading_at(held.get(), "plugin.json");
    // One byte more than allowed is requested because the file may have grown since its size was
    // taken. A result of 16385 bytes then shows the excess, where a read of exactly the limit
    // would cut the text silently.
    text = platform::read_up_to(file.get(), kManifestLimit + 1);
  } catch (const platform::OsError& error) {
    return Result(std::string(error.what()));
  }
  if (text.size() > kManifestLimit) return Result(std::string("plugin.json exceeds 16 KiB."));
  shell::Json manifest;
  try {
    manifest = read_plugin_manifest(text);
  } catch (const std::exception& error) {
    return Result("Invalid plugin.json: " + std::string(error.what()));
  }
  // These typed reads stand outside any try block and rely on read_plugin_manifest having checked
  // presence, type and range. Loosening its checks would let a JSON exception escape the scan.
  auto api = manifest["apiVersion"].get<std::uint32_t>();
  if (api != 1) return Result("Unsupported plugin API version " + std::to_string(api) + ".");
  if (!is_namespaced_id(manifest["id"].get<std::string>())) {
    return Result(std::string("Use a lowercase namespaced plugin ID (for example, example.my-plugin)."));
  }
  if (!has_valid_texts(manifest)) return Result(std::string("Invalid plugin name, version, or description."));
  return Result(std::move(manifest));
}

// The names of the regular folders directly inside the held plug-in
// folder, sorted byte by byte.
std::vector<std::string> candidate_folders(int held) {
  std::vector<platform::FolderEntry> entries;
  try {
    entries = platform::list_folder_fd(held, kEntryLimit);
  } catch (const platform::OsError& error) {
    // E2BIG is how the listing reports more than kEntryLimit entries; plain files count towards it
    // as well, since the filter for folders comes later.
    if (error.code() == E2BIG) throw Stop{"Plugin folder exceeds 512 entries."};
    throw Stop{error.what()};
  }
  std::vector<std::string> candidates;
  for (const auto& entry : entries) {
    // The listing reads each entry's own kind without following a link.
    if (entry.kind == platform::EntryKind::Folder) candidates.push_back(entry.name);
  }
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

}  // namespace

void ensure_plugins_folder() {
  try {
    // A failed creation ends in the error code, while the catch takes exceptions, such as one
    // raised while the path is being built.
    std::error_code ignored;
    std::filesystem::create_directories(default_plugins_folder(), ignored);
  } catch (const std::exception&) {
  }
}

std::string default_plugins_folder() {
  try {
    return (fs::path(platform::user_data_folder()) / config::kIdentifier / "plugins").string();
  } catch (const platform::OsError&) {
    throw shell::CommandFailure("Could not locate the plugin folder in your data folder.");
  }
}

shell::Json read_plugin_manifest(const std::string& text) {
  // The parser would skip a byte-order mark without complaint, so it has to be refused before
  // parsing.
  if (text.starts_with("\xef\xbb\xbf")) throw std::runtime_error("a byte-order mark precedes the object.");
  std::set<std::string> keys;
  std::string duplicate;
  // The parser keeps the last of two equal keys without an error, so repeats are only visible
  // while it runs. Depth 1 means the keys of the outermost object; repeats deeper down are not
  // recorded. Returning true keeps every parsed element.
  auto watch = [&](int depth, shell::Json::parse_event_t event, shell::Json& parsed) {
    if (event == shell::Json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second) {
      duplicate = parsed.get<std::string>();
    }
    return true;
  };
  shell::Json value;
  try {
    value = shell::Json::parse(text, watch);
  } catch (const shell::Json::parse_error& error) {
    // The place only: the parser's own text quotes the bytes it last read.
    throw std::runtime_error("the text is not valid JSON (" + shell::json_fault_place(error) + ").");
  }
  auto key_text = [](std::string_view key) { return "\"" + std::string(key) + "\""; };
  if (!duplicate.empty()) throw std::runtime_error("the key " + key_text(duplicate) + " is given twice.");
  if (!value.is_object()) throw std::runtime_error("it must hold one object, not " + shell::json_value_kind(value) + ".");
  static const std::set<std::string> kKnown = {"id", "name", "version", "apiVersion", "description"};
  for (const auto& [key, entry] : value.items()) {
    if (!kKnown.contains(key)) {
      throw std::runtime_error("the key " + key_text(key) + " is not one of id, name, version, apiVersion and description.");
    }
  }
  // Always throws, so the code after a call can count on the type being right.
  auto wrong_type = [&](const char* key, const char* what) {
    throw std::runtime_error(key_text(key) + " must be " + what + ", not " + shell::json_value_kind(value[key]) + ".");
  };
  shell::Json record = shell::Json::object();
  for (const char* key : {"id", "name", "version"}) {
    if (!value.contains(key)) throw std::runtime_error("the key " + key_text(key) + " is missing.");
    if (!value[key].is_string()) wrong_type(key, "a text");
    record[key] = value[key];
  }
  if (!value.contains("apiVersion")) throw std::runtime_error("the key \"apiVersion\" is missing.");
  const auto& api = value["apiVersion"];
  // The parser stores only whole numbers without a minus sign as unsigned, so -1 and 1.0 are
  // refused here. The upper bound protects the later 32-bit read, where 4294967297 would wrap to 1
  // and pass as the supported version.
  if (!api.is_number_unsigned() || api.get<std::uint64_t>() > 0xffffffffull) {
    wrong_type("apiVersion", "a whole number from 0 to 4,294,967,295");
  }
  record["apiVersion"] = api;
  // A missing description becomes an empty text, but an explicit null is present and not a string,
  // so it is refused.
  if (value.contains("description") && !value["description"].is_string()) wrong_type("description", "a text");
  record["description"] = value.value("description", std::string());
  return record;
}

shell::Json scan_plugins_folder(const std::string& folder) {
  shell::Json answer = {{"folder", app::path_text(folder)}, {"plugins", shell::Json::array()}, {"issues", shell::Json::array()}};
  std::vector<std::string> candidates;
  platform::UniqueFd held;
  try {
    std::error_code error;
    auto status = fs::symlink_status(folder, error);
    // A missing folder is a normal, empty answer without an issue. This test must precede the one
    // on `error`, which can be set for a missing path as well.
    if (status.type() == fs::file_type::not_found) return answer;
    if (error) throw Stop{platform::error_text(error.value())};
    if (status.type() != fs::file_type::directory) throw Stop{"Plugin folder must be a regular directory."};
    try {
      held = platform::open_folder(folder);
    } catch (const platform::OsError& error) {
      // The folder can be replaced between the check above and this opening, so a link or
      // non-folder found now gets the same sentence as before.
      throw Stop{error.code() == ELOOP || error.code() == ENOTDIR ? "Plugin folder must be a regular directory."
                                                                   : error.what()};
    }
    candidates = candidate_folders(held.get());
  } catch (const Stop& stop) {
    answer["issues"].push_back(app::path_text(folder) + ": " + stop.text);
    return answer;
  }
  // The ordered map is what sorts the plug-ins by ID. An empty optional marks an ID claimed more
  // than once.
  std::map<std::string, std::optional<shell::Json>> by_id;
  std::map<std::string, int> seen;
  for (const auto& candidate : candidates) {
    auto result = read_candidate(held.get(), candidate);
    if (!result) continue;
    if (auto* issue = std::get_if<std::string>(&*result)) {
      answer["issues"].push_back(app::path_text((fs::path(folder) / candidate).string()) + ": " + *issue);
      continue;
    }
    auto& manifest = std::get<shell::Json>(*result);
    std::string id = manifest["id"].get<std::string>();
    // With three folders sharing an ID, the first is stored, the second clears it and adds the one
    // issue, and the third changes nothing. So none of them is listed, whichever name sorts first.
    int count = ++seen[id];
    if (count == 1) {
      by_id[id] = std::move(manifest);
    } else if (count == 2) {
      by_id[id].reset();
      answer["issues"].push_back("Duplicate plugin ID: " + id + ".");
    }
  }
  for (auto& [id, manifest] : by_id) {
    if (manifest) answer["plugins"].push_back(std::move(*manifest));
  }
  return answer;
}

}  // namespace tavrin::plugins
