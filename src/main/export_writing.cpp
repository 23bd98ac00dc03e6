/*
 * Writes an export to a chosen place on disk, either one decoded image as a file or a set of
 * entries as a new folder. Both routes check names, sizes and links before creating anything, then
 * hold the destination by descriptor and work relative to it. The bytes go into a staged file or
 * folder first, and the held path is checked again once they are written. Refusals leave as
 * CommandFailure, while system errors that get no sentence of their own pass through as OsError.
 */
#include "main/export_writing.h"

#include <array>
#include <cerrno>
#include <set>

#include "main/base64.h"
#include "main/export_destination.h"
#include "main/folder_chain.h"
#include "main/project_paths.h"
#include "main/project_place.h"
#include "main/staged_folder.h"
#include "platform/error_sentences.h"
#include "platform/files.h"
#include "shell/shell.h"

namespace tavrin::app {
namespace {

constexpr std::size_t kStillBase64Limit = 402'653'184;
constexpr std::size_t kWebBudget = 536'870'912;
const char* kOutsideTvn = "Choose an export location outside any .tvn folder.";

// Folds ASCII letters only, so the result does not depend on the locale.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Only the last dot counts and a leading one does not: "Film.TVN" matches, while ".tvn" and
// "film.tvn.bak" do not.
bool has_tvn_extension(const std::string& name) {
  auto dot = name.find_last_of('.');
  return dot != std::string::npos && dot != 0 && equals_ignoring_case(std::string_view(name).substr(dot + 1), "tvn");
}

// Any folder above the path (not the path itself) named *.tvn.
bool file_is_within_project_folder(const std::string& path) {
  // For "/a/b.tvn/c/out.png" this tests "c", then "b.tvn", and stops there with true.
  for (std::string folder = parent_path(path); !folder.empty() && folder != "/"; folder = parent_path(folder)) {
    if (has_tvn_extension(file_name(folder))) return true;
  }
  return false;
}

bool is_within_project_folder(const std::string& path) {
  return has_tvn_extension(file_name(path)) || file_is_within_project_folder(path);
}

// A staged file in a held folder, removed unless it was moved into place.
struct StagedExport {
  // Borrowed, not owned: the holder of this descriptor must be declared before the guard, so that
  // it is still open when the destructor removes the file.
  int folder;
  std::string name;
  bool moved = false;
  ~StagedExport() {
    if (!moved && !name.empty()) {
      // A destructor must not throw, least of all while another exception is unwinding, so a
      // failed removal is dropped.
      try {
        platform::remove_file_at(folder, name);
      } catch (const std::exception&) {
      }
    }
  }
};

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// True for a text entry, false for an asset; nullopt outside the layout.
std::optional<bool> web_entry_is_text(std::string_view path) {
  if (path == "index.html" || path == "scripts/player.js" || path == "data/animation.js" || path == "data/local-media.js") {
    return true;
  }
  if (path == "assets/audio/soundtrack.wav" || path == "assets/audio/soundtrack.ogg") return false;
  auto numbered = [&](std::string_view prefix, std::string_view suffix) {
    // The strict size test keeps the subtraction below from wrapping and leaves at least one
    // character for the number. In "assets/images/image-12.png" the prefix takes 20 characters and
    // the suffix 4, so "12" is tested for digits.
    return path.size() > prefix.size() + suffix.size() && path.substr(0, prefix.size()) == prefix &&
           path.substr(path.size() - suffix.size()) == suffix &&
           all_digits(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
  };
  if (numbered("assets/images/image-", ".png") || numbered("assets/fonts/font-", ".ttf")) return false;
  return std::nullopt;
}

// The allowed characters include neither "/" nor ".", so an accepted name is always a single
// component and cannot climb out of the destination. The size test comes first because the suffix
// is cut at size minus 4.
bool valid_web_folder_name(const std::string& name) {
  if (name.size() < 4 || name.size() > 74 || name.substr(name.size() - 4) != "-web") return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// An asset's bytes; a malformed text is refused with the decoder's message.
std::string decoded(std::string_view base64) {
  try {
    return decode_base64(base64);
  } catch (const Base64Error& error) {
    throw shell::CommandFailure(error.what());
  }
}

// Every file of the layout into the held (staging) folder, the page last;
// folders are made and entered by descriptor, never through a link.
void write_web_folder_files(const std::vector<Entry>& entries, int root) {
  std::vector<const Entry*> order;
  const Entry* page = nullptr;
  for (const auto& entry : entries) {
    if (entry.path == "index.html") {
      page = &entry;
    } else {
      order.push_back(&entry);
    }
  }
  if (page) order.push_back(page);
  for (const Entry* entry : order) {
    std::vector<std::string> parts = project_path_parts(entry->path);
    std::string name = parts.back();
    parts.pop_back();
    // A fresh chain for each entry starts again at the staging folder, and its descriptors close
    // at the end of the turn. An entry without folders, such as the page, is written straight into
    // the root.
    FolderChain chain = hold_from(root);
    hold_folders(chain, parts, true);
    if (!entry->text && !entry->base64) throw shell::CommandFailure("Missing web export asset.");
    // Owns the decoded bytes for the view passed to write_all, so it has to outlive that call.
    std::string bytes = entry->text ? std::string() : decoded(*entry->base64);
    platform::UniqueFd file = platform::create_new_file_at(chain.last(), name);
    platform::write_all(file.get(), entry->text ? std::string_view(*entry->text) : std::string_view(bytes));
    platform::sync(file.get());
  }
}

}  // namespace

// Matching is exact, so "PNG" is refused. The reference returned points into the static set and
// not at the argument, which keeps it valid after the caller's string is gone.
const std::string& parse_still_format(const std::string& format) {
  static const std::set<std::string> kFormats = {"png", "jpg", "gif", "bmp", "tiff", "svg", "eps"};
  auto it = kFormats.find(format);
  if (it == kFormats.end()) throw shell::CommandFailure("Unsupported single-frame export format.");
  return *it;
}

std::string export_still_frame(const std::string& chosen, const std::string& format_text, const std::string& base64) {
  const std::string& format = parse_still_format(format_text);
  std::string chosen_name = file_name(chosen);
  // A dot in the chosen name means it is used as it stands, and the move below may replace an
  // existing file. Without one the extension is added, giving a name the caller did not pass, so
  // an existing file of that name is kept and the move fails.
  bool confirmed = chosen_name.find('.') != std::string::npos;
  std::string final_path = confirmed ? chosen : chosen + "." + format;
  std::string final_name = file_name(final_path);
  auto dot = final_name.find_last_of('.');
  // For format "png", "shot.PNG" passes and "shot.v2" is refused, since a chosen name with a dot
  // never gets an extension added.
  if (dot == std::string::npos || !equals_ignoring_case(std::string_view(final_name).substr(dot + 1), format)) {
    throw shell::CommandFailure("Choose a ." + format + " filename.");
  }
  check_no_links(final_path);
  if (file_is_within_project_folder(final_path)) throw shell::CommandFailure(kOutsideTvn);
  // Tested on the text, before decoding allocates anything: 402,653,184 characters decode to at
  // most 301,989,888 bytes.
  if (base64.size() > kStillBase64Limit) throw shell::CommandFailure("Single-frame export exceeds the desktop output limit.");
  std::string parent = parent_path(final_path);
  if (parent.empty()) throw shell::CommandFailure("Invalid export location.");
  // Held from the root down for the whole export: the staged file, the
  // checks and the move all name their files relative to this folder.
  ExportDestination destination = hold_export_destination(platform::absolute_path(parent));
  int folder = destination.folder();
  std::string bytes = decoded(base64);
  if (bytes.empty()) throw shell::CommandFailure("The exported frame is empty.");

  // The name stays empty until the file has been created, so a failed attempt never removes a file
  // that belongs to someone else.
  StagedExport staged{folder, ""};
  platform::UniqueFd file;
  for (;;) {
    std::string name = ".tmp" + platform::random_alphanumeric(6);
    try {
      file = platform::create_new_file_at(folder, name);
      staged.name = name;
      break;
    } catch (const platform::OsError& error) {
      // A taken name only leads to another random one; any other error ends the export.
      if (error.code() != EEXIST) throw;
    }
  }
  platform::write_all(file.get(), bytes);
  platform::sync(file.get());
  file.reset();
  // Comes after the slow writing and right before the move; if it throws, the guard removes the
  // staged file.
  destination.check();
  try {
    if (confirmed) {
      platform::move_replace(folder, staged.name, folder, final_name);
    } else {
      platform::move_no_replace(folder, staged.name, folder, final_name);
    }
  } catch (const platform::OsError& error) {
    throw shell::CommandFailure(platform::with_reason("Could not save the exported file", error.what()));
  }
  // Set only after the move succeeded, because from then on the staged name is no longer this
  // export's to remove.
  staged.moved = true;
  return final_path;
}

std::string export_web_folder(const std::string& chosen, const std::string& name, const std::vector<Entry>& entries) {
  if (!valid_web_folder_name(name)) throw shell::CommandFailure("Invalid web export folder name.");
  if (entries.size() > 65535) throw shell::CommandFailure("Too many web export files.");
  std::set<std::string> seen;
  std::size_t budget = 0;
  for (const auto& entry : entries) {
    // Two entries with one path would otherwise collide when the second file is created as new.
    if (!seen.insert(entry.path).second) throw shell::CommandFailure("Duplicate web export file.");
    auto is_text = web_entry_is_text(entry.path);
    // A text entry must carry text alone and an asset base64 alone; a path outside the layout has
    // no kind and fails too.
    bool carried = is_text && (*is_text ? (entry.text && !entry.base64) : (entry.base64 && !entry.text));
    if (!carried) throw shell::CommandFailure("Invalid web export file.");
    // Base64 is counted at its decoded size without decoding it: 8 characters count as 6 bytes,
    // padding included. Testing the sum at each entry stops the loop at the first one over the
    // limit.
    budget += entry.text ? entry.text->size() : entry.base64->size() / 4 * 3;
    if (budget > kWebBudget) throw shell::CommandFailure("Web folder exceeds the 512 MiB export limit.");
  }
  for (const char* required : {"index.html", "scripts/player.js", "data/animation.js"}) {
    if (!seen.count(required)) throw shell::CommandFailure("Incomplete web folder export.");
  }
  check_no_links(chosen);
  std::string folder = platform::absolute_path(chosen);
  // Here the chosen path is itself the folder written into, so its own name is tested as well as
  // those above it.
  if (is_within_project_folder(folder)) throw shell::CommandFailure(kOutsideTvn);
  ExportDestination destination = hold_export_destination(folder);
  try {
    create_folder_staged(destination.folder(), name, [&](int staging) {
      write_web_folder_files(entries, staging);
      // Runs inside the callback, after the last file, so a changed destination leaves it by
      // exception instead of a normal return.
      destination.check();
    });
  } catch (const platform::OsError& error) {
    if (error.code() != EEXIST) throw;
    throw shell::CommandFailure(platform::with_reason("Could not create " + name, error.what()));
  }
  // Keeps a destination of "/" from giving a double slash.
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace tavrin::app
