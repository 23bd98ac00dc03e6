#include "config/app_context.h"

#include <utility>

namespace tavrin::config {
namespace {

// Built-in commands granted to the main window: each group's harmless
// queries and listeners, plus the four operations that change the window.
const std::vector<std::string> kGrantedBuiltins = {
    // application information
    "app|name", "app|version", "app|identifier", "app|bundle_type", "app|shell_version",
    "app|supports_multiple_windows", "app|register_listener", "app|remove_listener",
    // events
    "event|emit", "event|emit_to", "event|listen", "event|unlisten",
    // images
    "image|new", "image|from_bytes", "image|from_path", "image|rgba", "image|size",
    // menus
    "menu|new", "menu|append", "menu|prepend", "menu|insert", "menu|remove", "menu|remove_at", "menu|items",
    "menu|get", "menu|popup", "menu|create_default", "menu|set_as_app_menu", "menu|set_as_window_menu",
    "menu|set_as_help_menu", "menu|set_as_windows_menu", "menu|text", "menu|set_text", "menu|is_enabled",
    "menu|set_enabled", "menu|set_accelerator", "menu|is_checked", "menu|set_checked", "menu|set_icon",
    // paths
    "path|resolve_directory", "path|resolve", "path|normalize", "path|join", "path|dirname", "path|basename",
    "path|extname", "path|is_absolute",
    // resources
    "resources|close",
    // tray
    "tray|new", "tray|get_by_id", "tray|remove_by_id", "tray|set_icon", "tray|set_menu", "tray|set_title",
    "tray|set_tooltip", "tray|set_visible", "tray|set_show_menu_on_left_click", "tray|set_temp_dir_path",
    "tray|set_icon_as_template", "tray|set_icon_with_as_template",
    // web views
    "webview|get_all_webviews", "webview|webview_position", "webview|webview_size",
    "webview|internal_toggle_devtools",
    // windows: lists and queries
    "window|get_all_windows", "window|get_all_webview_windows", "window|current_label",
    "window|available_monitors", "window|current_monitor", "window|primary_monitor",
    "window|monitor_from_point", "window|title", "window|theme", "window|inner_position",
    "window|outer_position", "window|inner_size", "window|outer_size", "window|scale_factor",
    "window|cursor_position", "window|is_maximized", "window|is_minimized", "window|is_fullscreen",
    "window|is_focused", "window|is_visible", "window|is_decorated", "window|is_resizable",
    "window|is_closable", "window|is_enabled", "window|is_always_on_top", "window|is_maximizable",
    "window|is_minimizable", "window|is_focusable",
    // windows: the four changing operations
    "window|close", "window|minimize", "window|start_dragging", "window|toggle_maximize",
};

}  // namespace

std::string security_policy() {
  // Custom schemes appear to the page as "<scheme>://localhost".
  const std::string theme = std::string(kThemeScheme) + ": " + kThemeScheme + "://localhost";
  const std::vector<std::pair<std::string, std::string>> directives = {
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline' " + theme},
      {"img-src", "'self' data: blob: " + theme},
      {"font-src", "'self' " + theme},
      {"connect-src", std::string(kIpcScheme) + ": " + kIpcScheme + "://localhost"},
      {"object-src", "'none'"},
      {"frame-src", "'none'"},
      {"base-uri", "'none'"},
  };
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += "; ";
    policy += name + " " + sources;
  }
  return policy;
}

shell::PermissionTable shell_permissions() {
  std::map<std::string, std::vector<std::string>> grants;
  for (const auto& command : kGrantedBuiltins) grants["plugin:" + command] = {"main"};
  return shell::PermissionTable(std::move(grants));
}

AppContext build_context(const shell::AssetTable& assets) {
  AppContext context;
  context.identity = {"Tavrin Animator", "0.2.3", "Tavrin Animator vector animation editor", "tavrin-animator", {},
                      "app.tavrin.animator"};
  shell::WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Tavrin Animator";
  main.width = 1440;
  main.height = 960;
  main.min_width = 1000;
  main.min_height = 720;
  main.decorations = false;
  main.file_drop_enabled = false;
  context.windows.push_back(main);
  context.security_policy = security_policy();
  context.plugins = {{"updater", {{"pubkey", ""}, {"requireSignedVersion", true}}}};
  context.permissions = shell_permissions();
  context.assets = &assets;
  return context;
}

}  // namespace tavrin::config
