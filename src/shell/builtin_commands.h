// The shell's own built-in commands ("plugin:<group>|<name>") that every
// shell answers: the command router runs them, and the permission table
// grants these and nothing else.
#pragma once

#include <array>
#include <string_view>

namespace tavrin::shell {

inline constexpr std::array<std::string_view, 26> kBuiltinCommands = {
    // application information
    "plugin:app|name", "plugin:app|version", "plugin:app|identifier", "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    // host events
    "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
    // the calling window: the four operations that change it
    "plugin:window|close", "plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|start_dragging",
    // the calling window: queries
    "plugin:window|is_maximized", "plugin:window|is_minimized", "plugin:window|is_fullscreen",
    "plugin:window|is_focused", "plugin:window|is_visible", "plugin:window|is_decorated",
    "plugin:window|is_resizable", "plugin:window|title", "plugin:window|inner_size", "plugin:window|outer_size",
    "plugin:window|scale_factor",
    // the system clipboard
    "plugin:clipboard|read", "plugin:clipboard|write",
};

}  // namespace tavrin::shell
