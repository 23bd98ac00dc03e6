/*
 * Puts together the context the application starts from. build_context fills in the identity and
 * the window itself, then takes the policy text from security_policy and the grants from
 * shell_permissions. The label "main" links the window to its grants, so it must stay the same in
 * both functions.
 */
#include "config/app_context.h"

#include <string>
#include <utility>

#include "shell/builtin_commands.h"

namespace tavrin::config {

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
    // The separator goes before each directive except the first, so the text begins "default-src
    // 'self'; script-src 'self'" and does not end in a separator.
    if (!policy.empty()) policy += "; ";
    policy += name + " " + sources;
  }
  return policy;
}

shell::PermissionTable shell_permissions() {
  // The main window may call every built-in command; no other window any.
  std::map<std::string, std::vector<std::string>> grants;
  // A command added to kBuiltinCommands is granted to the main window without a change here.
  for (const auto command : shell::kBuiltinCommands) grants[std::string(command)] = {"main"};
  return shell::PermissionTable(std::move(grants));
}

AppContext build_context(const shell::AssetTable& assets) {
  AppContext context;
  context.identity = {"Tavrin Animator", kVersion, "Tavrin Animator vector animation editor", "tavrin-animator", {},
                      kIdentifier};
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
  // Only the address is kept, so the table must outlive the context.
  context.assets = &assets;
  return context;
}

}  // namespace tavrin::config
