// The handler the shell calls for every command of every page: it knows the
// program's 21 commands, reads their arguments, runs the caller checks and
// the body on the main thread or as a task, and answers once.
#pragma once

#include <memory>
#include <string_view>
#include <variant>

#include "shell/shell.h"
#include "shell/state_registry.h"

namespace tavrin::app {

inline constexpr const char* kNotAvailableYet = "This command is not available in this build yet.";

// Answers whether the name is one of the program's own commands.
bool dispatch_command(shell::Shell& shell, shell::StateRegistry& states, shell::CommandCall& call,
                      const std::shared_ptr<shell::Responder>& responder);

// Runs only the caller check of one of the program's own commands: throws
// the refusal; answers whether the name is one of them.
bool check_command_caller(shell::Shell& shell, shell::StateRegistry& states, const shell::CommandCall& call);

bool is_own_command(std::string_view name);
bool runs_on_main_thread(std::string_view name);

}  // namespace tavrin::app
