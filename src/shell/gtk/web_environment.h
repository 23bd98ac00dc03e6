// What every web view of the program shares: one web context (and with it
// one network session and one storage, so local storage and BroadcastChannel
// reach across windows), one user content manager carrying the page bridge,
// and one settings object.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace tavrin::shell::gtk {

struct WebEnvironment {
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitUserContentManager> content_manager;
  GObjectPtr<WebKitSettings> settings;
  // Random for each run, written into the page bridge script and required
  // by the command bridge of every command request.
  std::string bridge_token;
};

// Must run before the first web view exists: the web-process extension
// folder is fixed when the first web process starts.
WebEnvironment make_web_environment(bool automation_allowed);

}  // namespace tavrin::shell::gtk
