#include "shell/gtk/pen_events.h"

#include <optional>

#include "shell/gtk/page_calls.h"
#include "shell/pen_samples.h"

namespace tavrin::shell::gtk {
namespace {

// Pen and eraser ends of a tablet stylus; mice, touchpads and touch screens are left alone.
std::optional<bool> stylus_end(const GdkEvent* event) {
  GdkDevice* device = gdk_event_get_source_device(event);
  if (!device) return std::nullopt;
  switch (gdk_device_get_source(device)) {
    case GDK_SOURCE_PEN:
      return false;
    case GDK_SOURCE_ERASER:
      return true;
    default:
      return std::nullopt;
  }
}

// The event's position in the view's own window.
bool view_position(GtkWidget* view, const GdkEvent* event, double& x, double& y) {
  GdkWindow* own = gtk_widget_get_window(view);
  if (!own) return false;
  if (event->any.window == own) return gdk_event_get_coords(event, &x, &y);
  double root_x = 0;
  double root_y = 0;
  if (!gdk_event_get_root_coords(event, &root_x, &root_y)) return false;
  gint origin_x = 0;
  gint origin_y = 0;
  gdk_window_get_origin(own, &origin_x, &origin_y);
  x = root_x - origin_x;
  y = root_y - origin_y;
  return true;
}

gboolean forward(GtkWidget* widget, GdkEvent* event, gpointer) {
  const std::optional<bool> eraser = stylus_end(event);
  if (!eraser) return FALSE;
  TabletEvent tablet;
  tablet.eraser = *eraser;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      tablet.kind = TabletEvent::Kind::kPress;
      tablet.button = event->button.button;
      break;
    case GDK_BUTTON_RELEASE:
      tablet.kind = TabletEvent::Kind::kRelease;
      tablet.button = event->button.button;
      break;
    case GDK_MOTION_NOTIFY:
      tablet.kind = TabletEvent::Kind::kMotion;
      tablet.tip_down = (event->motion.state & GDK_BUTTON1_MASK) != 0;
      break;
    default:
      return FALSE;  // double and triple presses repeat a press the page already has
  }
  if (!view_position(widget, event, tablet.x, tablet.y)) return FALSE;
  gdouble pressure = 0;
  if (gdk_event_get_axis(event, GDK_AXIS_PRESSURE, &pressure)) tablet.pressure = pressure;
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (auto sample = pen_hook_sample(tablet, webkit_web_view_get_zoom_level(view))) {
    run_page_call(view, pen_hook_call(*sample));
  }
  return FALSE;  // the view still handles the event as usual
}

}  // namespace

void forward_pen_samples(WebKitWebView* view) {
  // Connected before the view's own handlers run (they run last), so the
  // sample is sent to the page before the event it describes.
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event"}) {
    g_signal_connect(view, signal, G_CALLBACK(forward), nullptr);
  }
}

}  // namespace tavrin::shell::gtk
