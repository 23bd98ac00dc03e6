// Where a page's command goes: the shell's own built-in commands
// ("plugin:<group>|<name>", allowed per window by the permission table) or
// the program's command handler; anything else is not found.
#pragma once

#include <memory>

#include "config/app_context.h"
#include "shell/app_builder.h"
#include "shell/shell.h"

namespace tavrin::shell {

// The caller checks of a command without running it: the permission table
// for the shell's built-ins, the program's own check for its commands.
// Throws CommandFailure with the refusal the command itself would give.
void check_caller(Shell& shell, const AppBuilder& builder, const config::AppContext& context, const CommandCall& call);

void route_command(Shell& shell, const AppBuilder& builder, const config::AppContext& context, CommandCall call,
                   const std::shared_ptr<Responder>& responder);

}  // namespace tavrin::shell
