// The "tavrin-theme" URI scheme: the applied theme's style sheet and the
// images and fonts it refers to, under the theme's current token only.
// Every refusal is the same empty "not found".
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "desktop_themes/desktop_theme_state.h"
#include "shell/shell.h"
#include "shell/state_registry.h"

namespace tavrin::themes {

shell::SchemeResponse theme_protocol_handler(shell::Shell& shell, shell::StateRegistry& states,
                                             const shell::SchemeRequest& request);

// The path after the token, relative to the theme's folder: media type and bytes.
std::optional<std::pair<std::string, shell::Bytes>> theme_file_response(const std::string& folder,
                                                                        const std::string& file_path);

// The token in any of the usual UUID text forms, as 36 lower-case characters.
std::optional<std::string> read_token(std::string_view text);

}  // namespace tavrin::themes
