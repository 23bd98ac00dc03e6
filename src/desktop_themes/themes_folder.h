// The themes folder: the default one under the per-user data folder with
// its built-in "Light" theme, the catalog of a folder's themes, and the
// applying of one theme under a fresh random token.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop_themes/desktop_theme_state.h"
#include "shell/shell.h"

namespace tavrin::themes {

inline constexpr std::uint64_t kThemeFileLimit = 16 * 1024 * 1024;

using Digest = std::array<std::uint8_t, 32>;

// One path component without separators, ":" or control characters; not "." or "..".
bool is_plain_name(std::string_view name);

// True when the digest is that of an earlier release's built-in Light text
// (CR LF read as LF): such a file on disk is untouched and may be refreshed.
bool is_earlier_default_theme(const Digest& digest, std::span<const Digest> earlier);
std::span<const Digest> earlier_default_digests();

// The folder "themes" below the application's data folder, created and
// seeded with "Light" (the default); or a given absolute regular folder.
// Throws CommandFailure with the user's sentence.
std::string themes_folder(const std::optional<std::string>& folder, const std::string& app_data_folder,
                          std::span<const Digest> earlier = earlier_default_digests());

// The theme's folder when `name` names a usable theme in the themes folder.
std::optional<std::string> inspect_theme_folder(const std::string& themes, const std::string& name);

// {"folder": …, "themes": [names sorted case-insensitively]}.
shell::Json list_themes_folder(const std::optional<std::string>& folder, const std::string& app_data_folder);

// Applies a theme under a new token and answers its style sheet's address;
// a null name clears the applied theme and answers nothing.
std::optional<std::string> apply_theme_folder(DesktopTheme& state, const std::optional<std::string>& folder,
                                              const std::optional<std::string>& name,
                                              const std::string& app_data_folder);

// The per-user data folder of the application.
std::string app_data_folder();

}  // namespace tavrin::themes
