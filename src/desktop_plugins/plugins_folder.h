#pragma once

namespace tavrin::plugins {

// Creates "plugins" beside the executable, with missing parents; every failure is ignored.
void ensure_plugins_folder();

}  // namespace tavrin::plugins
