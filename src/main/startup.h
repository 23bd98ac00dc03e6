// Process start-up shared by the program and the headless command driver.
#pragma once

#include <functional>
#include <memory>

#include "config/app_context.h"
#include "shell/app_builder.h"

namespace tavrin::app {

// The shell's registrations, in the order the rest of start-up relies on.
void configure_app(shell::AppBuilder& builder);

// Builds the context on a thread with an 8 MiB stack and joins it at once.
// A builder failure writes one line to standard error and ends the process
// with exit code 101; a thread that cannot be created throws.
using ContextBuilder = std::function<config::AppContext(const shell::AssetTable&)>;
config::AppContext build_context_on_thread(const shell::AssetTable& assets,
                                           const ContextBuilder& builder = config::build_context);

using RunShell = std::function<int(shell::AppBuilder& builder, config::AppContext& context)>;

// The whole start-up: plug-ins folder, registrations, context, then the shell.
int run_program(const shell::AssetTable& assets, const RunShell& run_shell);

}  // namespace tavrin::app
