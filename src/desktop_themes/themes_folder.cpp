/*
 * Finds, lists and applies desktop themes, which are subfolders holding a "theme.css". Listing and
 * applying both resolve the themes folder first: a given folder is used as it is, while the
 * default one is created and its "Light" theme written or refreshed. Both then judge a theme by
 * the same inspection, so a listed name passes on applying unless the disk changed in between.
 * Applying stores a fresh token with the resolved folder in the shared DesktopTheme, under its
 * mutex, where the protocol handler reads it.
 */
#include "desktop_themes/themes_folder.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <locale.h>
#include <wctype.h>
#include <filesystem>
#include <system_error>

#include "config/app_context.h"
#include "desktop_themes/light_theme_text.h"
#include "main/path_text.h"
#include "main/project_files.h"
#include "platform/files.h"
#include "platform/folder_entries.h"
#include "platform/user_folders.h"

namespace tavrin::themes {
namespace fs = std::filesystem;
namespace {

const std::string kChooseAbsolute = "Choose a regular, absolute themes folder.";
const std::string kDefaultNotFolder = "Choose a regular directory for themes.";
const std::string kTooManyEntries = "Choose a themes folder with at most 512 entries.";
const std::string kNeedsThemeCss = "This theme folder needs a readable theme.css file.";
// kTooManyEntries spells this number out, so the two must change together.
constexpr std::size_t kEntryLimit = 512;

// The built-in Light theme with CR LF line endings throughout.
const std::string& light_theme_text() {
  static const std::string text = [] {
    std::string out;
    for (char c : std::string_view(kLightThemeLines)) {
      if (c == '\n') out.push_back('\r');
      out.push_back(c);
    }
    return out;
  }();
  return text;
}

using shell::fail;
[[noreturn]] void fail(const std::error_code& error) { fail(platform::error_text(error.value())); }

// A link to a directory does not count, because symlink_status describes the link itself. `error`
// is read only after the call has set it, which the order of the two operands ensures.
bool is_regular_directory(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory && !error;
}

void require_regular_absolute(const std::string& folder) {
  if (!fs::path(folder).is_absolute() || !is_regular_directory(folder)) fail(kChooseAbsolute);
}

Digest sha256(std::string_view bytes) {
  Digest digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

// Drops a CR only when an LF follows; a lone CR stays. The digest is therefore the same whether a
// file has LF or CR LF line endings.
std::string without_carriage_returns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

// Writes the built-in text into a new staged file of the folder and moves it
// to "theme.css": over an existing file when `replace`, else only where none
// exists. A failed write never leaves a partial "theme.css". Answers false
// when `replace` is off and "theme.css" appeared meanwhile.
bool write_light_theme(int folder, bool replace) {
  std::string staged = ".tmp" + platform::random_alphanumeric(6);
  try {
    {
      // The inner block closes the staged file before it is moved, and the sync puts its bytes on
      // disk before the name "theme.css" can point to them.
      platform::UniqueFd file = platform::create_new_file_at(folder, staged, 0644);
      platform::write_all(file.get(), light_theme_text());
      platform::sync(file.get());
    }
    if (replace) {
      platform::move_replace(folder, staged, folder, "theme.css");
    } else {
      platform::move_no_replace(folder, staged, folder, "theme.css");
    }
    return true;
  } catch (const platform::OsError& error) {
    // A refused move leaves the staged file behind, so it is removed here. An error in doing so is
    // dropped, which keeps the first error as the one that decides the outcome.
    try {
      platform::remove_file_at(folder, staged);
    } catch (const platform::OsError&) {
    }
    if (!replace && error.code() == EEXIST) return false;
    fail(error.what());
  }
}

// A "theme.css" that is an earlier release's untouched built-in text is
// replaced by the current one; anything else stays as it is.
void refresh_light_theme(int folder, std::span<const Digest> earlier) {
  auto status = platform::status_at(folder, "theme.css");
  // Links, other non-files and oversized files are left alone; they cannot be an untouched
  // built-in text.
  if (!status || status->kind != platform::EntryKind::File || status->size > kThemeFileLimit) return;
  std::string text;
  try {
    platform::UniqueFd file = platform::open_for_reading_at(folder, "theme.css");
    text = platform::read_up_to(file.get(), kThemeFileLimit + 1);
  } catch (const platform::OsError& error) {
    if (error.code() == ELOOP) return;  // replaced by a link meanwhile
    fail(error.what());
  }
  if (text.size() > kThemeFileLimit || !app::is_valid_utf8(text)) return;
  // The comparison uses the digest of the text with LF endings, so entries in `earlier` must be
  // digests of that form. With an empty list nothing matches and the file stays.
  if (is_earlier_default_theme(sha256(without_carriage_returns(text)), earlier)) write_light_theme(folder, true);
}

void seed_light_theme(const fs::path& light, std::span<const Digest> earlier) {
  platform::UniqueFd folder;
  try {
    folder = platform::open_folder(light.string());
  } catch (const platform::OsError& error) {
    if (error.code() == ELOOP || error.code() == ENOTDIR) return;  // a link named "Light" is not seeded
    fail(error.what());
  }
  try {
    // Creating comes first and the existing file is looked at only when that answers false.
    // Testing for the file beforehand would leave a gap in which another process could create it.
    if (!write_light_theme(folder.get(), false)) refresh_light_theme(folder.get(), earlier);
  } catch (const platform::OsError& error) {
    fail(error.what());
  }
}

std::string default_themes_folder(const std::string& app_data, std::span<const Digest> earlier) {
  fs::path themes = fs::path(app_data) / "themes";
  std::error_code error;
  fs::create_directories(themes, error);
  if (error) fail(error);
  // create_directories can accept a link that leads to a folder, so the type is checked
  // separately.
  if (!is_regular_directory(themes)) fail(kDefaultNotFolder);
  fs::path light = themes / "Light";
  fs::create_directories(light, error);
  if (error) fail(error);
  // If "Light" is not a real directory, only the seeding is skipped and the themes folder is still
  // returned.
  if (is_regular_directory(light)) seed_light_theme(light, earlier);
  return themes.string();
}

// The text in lower case by the C.UTF-8 case tables, whatever the
// program's locale; the text is valid UTF-8.
std::string lower_case(const std::string& text) {
  // Created on the first call and kept for the life of the process. If the system lacks this
  // locale the pointer is null, and only ASCII letters are lowered.
  static locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the sequence length, and the bytes after it are read without a
    // bounds check, which is why the input must be valid UTF-8.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte. For "Ä", C3 84, the length is 2 and the
    // mask 0x1f, giving 3; adding the 6 bits of 84 gives 0xC4. Its lower case 0xE4 is written back
    // as C3 A4.
    std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    if (locale) code = static_cast<std::uint32_t>(::towlower_l(static_cast<wint_t>(code), locale));
    else if (code < 0x80) code = static_cast<std::uint32_t>(std::tolower(static_cast<int>(code)));
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xe0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xf0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    }
    // Advances by the length read, not the length written, since a lower-case form can take a
    // different number of bytes.
    i += length;
  }
  return out;
}

}  // namespace

// Accepts a name that stays a single path component. The protocol handler applies it to each
// decoded segment of a request, so loosening it widens what an address can reach as well as which
// theme names are valid.
bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7f || byte == '/' || byte == ':' || byte == '\\') return false;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f) return false;
  }
  return true;
}

std::span<const Digest> earlier_default_digests() { return {}; }

bool is_earlier_default_theme(const Digest& digest, std::span<const Digest> earlier) {
  return std::find(earlier.begin(), earlier.end(), digest) != earlier.end();
}

std::string app_data_folder() {
  try {
    return platform::user_data_folder() + "/" + config::kIdentifier;
  } catch (const platform::OsError& error) {
    fail(error.what());
  }
}

std::string themes_folder(const std::optional<std::string>& folder, const std::string& app_data,
                          std::span<const Digest> earlier) {
  // Only a missing `folder` leads to creating and seeding on disk; a folder the caller names is
  // checked but never written to.
  std::string resolved = folder ? *folder : default_themes_folder(app_data, earlier);
  require_regular_absolute(resolved);
  return resolved;
}

// Answers the theme's path, or nothing for any failed condition, without saying which. The style
// sheet is only examined, not opened, so its permissions are not tested here.
std::optional<std::string> inspect_theme_folder(const std::string& themes, const std::string& name) {
  if (!is_plain_name(name)) return std::nullopt;
  fs::path theme = fs::path(themes) / name;
  if (!is_regular_directory(theme)) return std::nullopt;
  std::error_code error;
  fs::path sheet = theme / "theme.css";
  if (fs::symlink_status(sheet, error).type() != fs::file_type::regular || error) return std::nullopt;
  auto size = fs::file_size(sheet, error);
  if (error || size > kThemeFileLimit) return std::nullopt;
  return theme.string();
}

shell::Json list_themes_folder(const std::optional<std::string>& folder, const std::string& app_data) {
  std::string themes = themes_folder(folder, app_data);
  std::vector<platform::FolderEntry> entries;
  try {
    platform::UniqueFd held = platform::open_folder(themes);
    entries = platform::list_folder_fd(held.get(), kEntryLimit);
  } catch (const platform::OsError& error) {
    if (error.code() == E2BIG) fail(kTooManyEntries);
    fail(error.what());
  }
  std::vector<std::pair<std::string, std::string>> found;  // lower-case form, name
  for (const auto& entry : entries) {
    // lower_case needs valid UTF-8, and the JSON answer cannot carry other text, so such names are
    // skipped before both.
    if (!app::is_valid_utf8(entry.name)) continue;
    if (inspect_theme_folder(themes, entry.name)) found.emplace_back(lower_case(entry.name), entry.name);
  }
  // Names with equal lower-case forms, such as "Light" and "light", keep the order in which the
  // folder listing gave them.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  shell::Json names = shell::Json::array();
  for (const auto& [lower, name] : found) names.push_back(name);
  return {{"folder", app::path_text(themes)},
          {"themes", std::move(names)}};
}

std::optional<std::string> apply_theme_folder(DesktopTheme& state, const std::optional<std::string>& folder,
                                              const std::optional<std::string>& name, const std::string& app_data) {
  // No name means no theme: `folder` is ignored, and the address handed out earlier stops working
  // because the handler finds nothing applied.
  if (!name) {
    std::lock_guard lock(state.mutex);
    state.applied.reset();
    return std::nullopt;
  }
  std::string themes = themes_folder(folder, app_data);
  auto theme = inspect_theme_folder(themes, *name);
  if (!theme) fail(kNeedsThemeCss);
  AppliedTheme applied;
  // Each application gets a new token, even for the same theme, so the address changes and the
  // previous one no longer matches.
  applied.token = platform::random_uuid();
  std::error_code error;
  // theme_file_response serves only from a folder equal to its resolved path, so a themes folder
  // reached through a link must be stored in resolved form.
  applied.folder = fs::canonical(*theme, error).string();
  if (error) fail(error);
  // Built before the move below empties `applied`. Everything that can fail comes before the lock
  // too, so a failed attempt leaves the previous theme in place.
  std::string address = std::string(config::kThemeScheme) + "://localhost/" + applied.token + "/theme.css";
  std::lock_guard lock(state.mutex);
  state.applied = std::move(applied);
  return address;
}

}  // namespace tavrin::themes
