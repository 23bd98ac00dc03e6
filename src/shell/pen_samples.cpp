/*
 * Turns one tablet event into a JSON array, then into the script text that hands it to the page.
 */
#include "shell/pen_samples.h"

#include <algorithm>
#include <cmath>

namespace tavrin::shell {

std::optional<Json> pen_hook_sample(const TabletEvent& event, double zoom_level) {
  const char* phase = nullptr;
  switch (event.kind) {
    case TabletEvent::Kind::kPress:
      if (event.button == 1) phase = "down";
      break;
    case TabletEvent::Kind::kRelease:
      if (event.button == 1) phase = "up";
      break;
    case TabletEvent::Kind::kMotion:
      if (event.tip_down) phase = "move";
      break;
  }
  // The phase is still null for hovering and other buttons; a non-finite coordinate would be
  // dumped as null instead of a number.
  if (!phase || !std::isfinite(event.x) || !std::isfinite(event.y)) return std::nullopt;
  // Logical pixels are CSS pixels at zoom level 1.
  const double zoom = std::isfinite(zoom_level) && zoom_level > 0 ? zoom_level : 1.0;
  Json pressure = nullptr;
  // A reading of 1.2 is sent as 1.0; a missing or non-finite one stays null.
  if (event.pressure && std::isfinite(*event.pressure)) pressure = std::clamp(*event.pressure, 0.0, 1.0);
  // At zoom 2, x = 300 is sent as 150.
  Json sample = Json::array({phase, event.x / zoom, event.y / zoom, pressure});
  if (event.eraser) sample.push_back("eraser");
  return sample;
}

std::string pen_hook_call(const Json& sample) {
  return "window.__tavrinLinuxPen&&window.__tavrinLinuxPen(" + sample.dump() + ");";
}

}  // namespace tavrin::shell
