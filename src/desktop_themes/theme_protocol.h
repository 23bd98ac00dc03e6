// The "tavrin-theme" URI scheme: theme style sheets, images and fonts.
#pragma once

#include "shell/shell.h"
#include "shell/state_registry.h"

namespace tavrin::themes {

shell::SchemeResponse theme_protocol_handler(shell::Shell& shell, shell::StateRegistry& states,
                                             const shell::SchemeRequest& request);

}  // namespace tavrin::themes
