// The "ipc" scheme: one command call per request to
// ipc://localhost/<url-encoded command name>, POST, with a JSON body, a raw
// body, or JSON arguments with their long texts as raw UTF-8 after them.
// Only the page bridge sends commands: a request whose Origin is not the
// calling page's own origin ("tavrin://localhost") or that lacks the page
// bridge's token is refused before anything else happens. Every body states
// its length; bodies over 8 MiB arrive as ordered pieces under one upload
// id; large answers go back to the asking page in pieces.
#pragma once

namespace tavrin::shell::gtk {

class AppShell;

void register_command_bridge(AppShell& shell);

}  // namespace tavrin::shell::gtk
