#include "desktop_themes/theme_protocol.h"

#include "desktop_themes/desktop_theme_state.h"
#include "main/caller_checks.h"

namespace tavrin::themes {
namespace {
shell::SchemeResponse plain(int status, const std::string& text) {
  shell::SchemeResponse response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  response.headers.emplace_back("Content-Type", response.content_type);
  response.body.assign(text.begin(), text.end());
  return response;
}
}  // namespace

shell::SchemeResponse theme_protocol_handler(shell::Shell&, shell::StateRegistry& states,
                                             const shell::SchemeRequest& request) {
  if (request.window_label != "main" && !app::is_script_panel_label(request.window_label)) {
    return plain(403, "Themes are served only to the editor windows.");
  }
  auto& theme = states.get<DesktopTheme>();
  std::lock_guard lock(theme.mutex);
  // Serving theme files comes with the desktop theme service.
  return plain(404, "No desktop theme is applied.");
}

}  // namespace tavrin::themes
