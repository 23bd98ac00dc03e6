// Pen samples for the page's desktop pen hook. The web view hands a graphics
// tablet to the page as a plain mouse (no pressure, no tilt), so the GTK shell
// reads the tablet's own events and pushes each contact to the page's
// `__tavrinLinuxPen` as [phase, x, y, pressure] (a fifth item "eraser" for
// the eraser end), in the page's CSS pixels. The page matches these samples
// with the mouse events that follow. No GTK here: the shell fills a
// TabletEvent from each GDK event.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace tavrin::shell {

struct TabletEvent {
  enum class Kind { kPress, kMotion, kRelease };
  Kind kind = Kind::kMotion;
  // The button pressed or released; 1 is the pen tip.
  unsigned button = 0;
  // Motion: the tip touches (button 1 held).
  bool tip_down = false;
  bool eraser = false;
  // Position in the web view's logical pixels.
  double x = 0;
  double y = 0;
  // The device's pressure axis in [0, 1], absent when it has none.
  std::optional<double> pressure;
};

// The sample for one tablet event at the web view's zoom level: a press or
// release of the tip is "down" or "up", a motion while the tip touches is
// "move"; anything else (hovering, other buttons) sends nothing.
std::optional<Json> pen_hook_sample(const TabletEvent& event, double zoom_level);

// The page call that pushes one sample; pages without the hook ignore it.
std::string pen_hook_call(const Json& sample);

}  // namespace tavrin::shell
