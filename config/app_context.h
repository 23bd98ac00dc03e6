// The compiled-in application context: identity, the main window, the pages'
// security policy, the updater's settings, the shell-command permissions and
// the asset table. Nothing here is read at run time.
#pragma once

#include <string>
#include <vector>

#include "shell/asset_table.h"
#include "shell/permissions.h"
#include "shell/shell.h"

namespace tavrin::config {

struct Identity {
  std::string product_name;
  std::string version;
  std::string description;
  std::string package_name;
  std::vector<std::string> authors;
  std::string identifier;
};

// The application's own origin: the scheme with host "localhost".
inline constexpr const char* kAssetScheme = "tavrin";
inline constexpr const char* kAssetOrigin = "tavrin://localhost";
inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kThemeScheme = "tavrin-theme";
// The reverse-domain identifier: the name of the per-user data folder.
inline constexpr const char* kIdentifier = "app.tavrin.animator";
inline constexpr const char* kVersion = "0.2.3";

struct AppContext {
  Identity identity;
  std::vector<shell::WindowConfig> windows;
  std::string security_policy;
  shell::Json plugins;  // per plug-in configuration
  shell::PermissionTable permissions;
  const shell::AssetTable* assets = nullptr;
};

std::string security_policy();
shell::PermissionTable shell_permissions();
AppContext build_context(const shell::AssetTable& assets);

}  // namespace tavrin::config
