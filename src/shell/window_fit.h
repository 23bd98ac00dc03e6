// A window's first size on the screen it opens on. The configured size and
// minimum hold where the screen's work area (the monitor less its panels and
// docks) has room for them; on a smaller screen both shrink to the work area,
// so that no part of the window (a frameless window's own buttons among them)
// starts off-screen.
#pragma once

#include <optional>

#include "shell/shell.h"

namespace tavrin::shell {

// The work area's size in logical pixels, the unit of WindowConfig.
struct WorkArea {
  int width = 0;
  int height = 0;
};

struct FittedSize {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// The configured size and minimum, each no larger than `area`; as configured
// when the work area is unknown (no monitor, or an empty area).
FittedSize fit_to_work_area(const WindowConfig& config, std::optional<WorkArea> area);

}  // namespace tavrin::shell
