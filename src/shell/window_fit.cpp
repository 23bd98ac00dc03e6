/*
 * Caps each side on its own, so a 1280x800 window on a 1024x900 work area becomes 1024x800,
 * without keeping its proportions.
 */
#include "shell/window_fit.h"

#include <algorithm>

namespace tavrin::shell {

FittedSize fit_to_work_area(const WindowConfig& config, std::optional<WorkArea> area) {
  FittedSize fitted{config.width, config.height, config.min_width, config.min_height};
  // An area with a zero or negative side counts as unknown; capping to it would leave a window
  // with no size.
  if (!area || area->width <= 0 || area->height <= 0) return fitted;
  fitted.width = std::min(fitted.width, area->width);
  fitted.height = std::min(fitted.height, area->height);
  fitted.min_width = std::min(fitted.min_width, area->width);
  fitted.min_height = std::min(fitted.min_height, area->height);
  return fitted;
}

}  // namespace tavrin::shell
