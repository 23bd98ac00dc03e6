// The "ipc" scheme: one command call per request to
// ipc://localhost/<url-encoded command name>, POST, with a JSON or raw body.
// A request whose Origin is not the calling page's own origin
// ("tavrin://localhost") is refused before anything else happens.
#pragma once

namespace tavrin::shell::gtk {

class AppShell;

void register_command_bridge(AppShell& shell);

}  // namespace tavrin::shell::gtk
