// Who may call what: window labels, script sessions and the page origin rules.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tavrin::app {

inline constexpr std::string_view kScriptPanelPrefix = "script-panel-";

// 36 characters, each a decimal digit, "a"-"f" in either case, or "-".
bool is_script_session(std::string_view session);
bool is_script_panel_label(std::string_view label);

// True when the page comes from the application's own origin: no user name or
// password, no explicit port, the asset scheme with host "localhost". Throws
// the shell's error text when the page address cannot be read.
bool check_local_app_origin(const shell::CommandCall& call);

// The audio commands' rule: label "main" and the asset scheme with host
// "localhost"; throws "Project audio storage belongs to the main editor." otherwise.
void check_main_editor_origin(const shell::CommandCall& call);

// The installed-fonts rule: label "main" and exactly the application's origin.
void check_installed_fonts_origin(const shell::CommandCall& call);

// Label "main" or the refusal.
void require_main_label(const shell::CommandCall& call, const std::string& refusal);
// Label "main", then the application's origin, each refused with the sentence.
void require_local_main_editor(const shell::CommandCall& call, const std::string& refusal);
// The application's origin only (commands that check no label).
void require_local_origin(const shell::CommandCall& call, const std::string& refusal);

}  // namespace tavrin::app
