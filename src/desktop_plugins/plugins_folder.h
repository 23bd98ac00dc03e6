// Plug-in folders: the default "plugins" in the user's data folder, and the scan
// of a folder into the valid "plugin.json" manifests and the issues that
// kept the others out. Plug-ins are listed, never loaded.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace tavrin::plugins {

// Creates the default plug-in folder, with missing parents; every failure is ignored.
void ensure_plugins_folder();

// The folder "plugins" in the program's folder under $XDG_DATA_HOME; throws CommandFailure.
std::string default_plugins_folder();

// {"folder", "plugins": [manifests by id], "issues": [sentences]}; never fails.
shell::Json scan_plugins_folder(const std::string& folder);

// One manifest's JSON text as the record {id, name, version, apiVersion,
// description}; throws std::runtime_error describing the fault.
shell::Json read_plugin_manifest(const std::string& text);

}  // namespace tavrin::plugins
