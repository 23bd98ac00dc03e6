// The bodies of the update commands. Each holds the one update permit for
// its whole run, network waits included, and a second operation started
// meanwhile is refused at once.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "desktop_update/desktop_updates_state.h"
#include "shell/shell.h"

namespace tavrin::updates {

// {"installed", "latest", "ticket", "unavailable"}; throws CommandFailure.
shell::Json desktop_update_check(DesktopUpdates& state, bool include_prereleases, const std::string& installed);

// Fetches and verifies the kept release's package; progress messages
// {"received", "total"} go to `progress`. Throws CommandFailure.
void desktop_update_download(DesktopUpdates& state, const std::string& ticket,
                             const std::function<void(const shell::Json&)>& progress);

// Installs the downloaded package and answers the program to start again;
// throws CommandFailure (also to tell where a package to install by hand is).
std::string desktop_update_install(DesktopUpdates& state, const std::string& ticket);

// An absolute "https" address with a host, no user name, password or fragment.
bool parse_secure_url(const std::string& text);

// Owner and repository of a ".../releases/latest/download/latest.json"
// address on the web host; nothing for any other address.
std::optional<std::pair<std::string, std::string>> check_release_url(const UpdateSettings& settings,
                                                                     const std::string& endpoint);

}  // namespace tavrin::updates
