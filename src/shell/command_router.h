// Where a page's command goes: the shell's own built-in commands
// ("plugin:<group>|<name>", allowed per window by the permission table) or
// the program's command handler; anything else is not found.
#pragma once

#include <memory>

#include "config/app_context.h"
#include "shell/app_builder.h"
#include "shell/shell.h"

namespace tavrin::shell {

void route_command(Shell& shell, const AppBuilder& builder, const config::AppContext& context, CommandCall call,
                   const std::shared_ptr<Responder>& responder);

}  // namespace tavrin::shell
