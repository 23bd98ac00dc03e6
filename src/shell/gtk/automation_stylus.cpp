/*
 * Plays pen or eraser contacts on a web view as synthetic GDK events. `play_stylus` checks the
 * whole request, works out for each contact whether the tip was down, and schedules the contacts
 * 16 ms apart on the main loop. When one comes due, its window is looked up again and `dispatch`
 * feeds the event to GTK with a stylus as its source device.
 */
#include "shell/gtk/automation_stylus.h"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "shell/gtk/app_shell.h"
// After the shell's headers: X11's headers define names such as ButtonPress as macros.
#include <gdk/gdkx.h>

namespace tavrin::shell::gtk {
namespace {

constexpr const char* kCommand = "plugin:automation|stylus";

struct Contact {
  GdkEventType type;
  double x;
  double y;
};

[[noreturn]] void refuse(const std::string& why) {
  throw CommandFailure("invalid args for command `" + std::string(kCommand) + "`: " + why);
}

// Throws at the first malformed entry, so a bad list is refused before anything is scheduled. Each
// field is tested for presence and type before it is read. An empty list is accepted and plays
// nothing.
std::vector<Contact> contacts_of(const Json& args) {
  auto events = args.find("events");
  if (events == args.end() || !events->is_array()) refuse("`events` must be a list");
  std::vector<Contact> contacts;
  for (const auto& event : *events) {
    if (!event.is_object()) refuse("each event must be an object");
    auto kind = event.find("kind");
    auto x = event.find("x");
    auto y = event.find("y");
    if (kind == event.end() || !kind->is_string()) refuse("`kind` must be press, motion or release");
    if (x == event.end() || y == event.end() || !x->is_number() || !y->is_number() ||
        !std::isfinite(x->get<double>()) || !std::isfinite(y->get<double>())) {
      refuse("`x` and `y` must be finite numbers");
    }
    const std::string name = kind->get<std::string>();
    // Needs no initial value: `refuse` never returns, so `type` is set whenever the code below
    // reads it.
    GdkEventType type;
    if (name == "press") {
      type = GDK_BUTTON_PRESS;
    } else if (name == "motion") {
      type = GDK_MOTION_NOTIFY;
    } else if (name == "release") {
      type = GDK_BUTTON_RELEASE;
    } else {
      refuse("`kind` must be press, motion or release");
    }
    contacts.push_back({type, x->get<double>(), y->get<double>()});
  }
  return contacts;
}

// One device per stylus end for the life of the program.
GdkDevice* stylus_device(GdkDisplay* display, bool eraser) {
  // Slot 0 is the pen and slot 1 the eraser. Each device is created on first use, for the display
  // given then, and kept, so later events of the same end come from the same device.
  static GdkDevice* devices[2] = {nullptr, nullptr};
  GdkDevice*& device = devices[eraser ? 1 : 0];
  if (!device) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    device = GDK_DEVICE(g_object_new(GDK_TYPE_X11_DEVICE_XI2, "name", eraser ? "Test stylus eraser" : "Test stylus pen",
                                     "type", GDK_DEVICE_TYPE_SLAVE, "input-source",
                                     eraser ? GDK_SOURCE_ERASER : GDK_SOURCE_PEN, "input-mode", GDK_MODE_SCREEN,
                                     "has-cursor", FALSE, "display", display, "device-manager",
                                     gdk_display_get_device_manager(display), "device-id", eraser ? 9002 : 9001,
                                     nullptr));
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  return device;
}

void dispatch(WebKitWebView* view, bool eraser, const Contact& contact, bool tip_down) {
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(view));
  // A view that is not realized has no GDK window to receive the event, so the contact is dropped.
  if (!own) return;
  GdkDisplay* display = gdk_window_get_display(own);
  gint origin_x = 0;
  gint origin_y = 0;
  gdk_window_get_origin(own, &origin_x, &origin_y);
  GdkEvent* event = gdk_event_new(contact.type);
  const auto held = static_cast<GdkModifierType>(tip_down ? GDK_BUTTON1_MASK : 0);
  if (contact.type == GDK_MOTION_NOTIFY) {
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // without it the view's window would lose one per contact.
    event->motion.window = GDK_WINDOW(g_object_ref(own));
    event->motion.x = contact.x;
    event->motion.y = contact.y;
    // Contacts are relative to the view. With the view's origin at 100 on the screen, an x of 20.5
    // gives a root x of 120.5.
    event->motion.x_root = origin_x + contact.x;
    event->motion.y_root = origin_y + contact.y;
    event->motion.state = held;
    event->motion.time = GDK_CURRENT_TIME;
  } else {
    event->button.window = GDK_WINDOW(g_object_ref(own));
    event->button.x = contact.x;
    event->button.y = contact.y;
    event->button.x_root = origin_x + contact.x;
    event->button.y_root = origin_y + contact.y;
    event->button.button = 1;
    event->button.state = held;
    event->button.time = GDK_CURRENT_TIME;
  }
  // The seat's pointer is the event's device, as for ordinary mouse input; only the source device
  // tells that a pen or an eraser made it.
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  gdk_event_set_source_device(event, stylus_device(display, eraser));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

}  // namespace

void play_stylus(AppShell& shell, std::uint64_t window_id, const Json& args) {
  auto tool = args.find("tool");
  if (tool == args.end() || !tool->is_string() || (*tool != "pen" && *tool != "eraser")) {
    refuse("`tool` must be pen or eraser");
  }
  const bool eraser = *tool == "eraser";
  const std::vector<Contact> contacts = contacts_of(args);
  ShellWindow* window = shell.window_by_id(window_id);
  // The stylus devices are of an X11 type, so other displays are refused before one is created.
  if (!window || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window->view)))) {
    throw CommandFailure("Stylus contacts can be played only on a window of an X11 display.");
  }
  bool tip_down = false;
  for (std::size_t index = 0; index < contacts.size(); ++index) {
    const Contact contact = contacts[index];
    // An event's state is the buttons held before it: a release still has the tip down.
    const bool held = contact.type == GDK_BUTTON_PRESS ? false : tip_down;
    if (contact.type == GDK_BUTTON_PRESS) tip_down = true;
    if (contact.type == GDK_BUTTON_RELEASE) tip_down = false;
    // Even the first contact, with delay 0, waits for the main loop, so the call returns before
    // anything is played. The contact is copied because the list is gone by then.
    shell.post_delayed(std::chrono::milliseconds(16 * index), [&shell, window_id, eraser, contact, held] {
      if (ShellWindow* target = shell.window_by_id(window_id)) dispatch(target->view, eraser, contact, held);
    });
  }
}

}  // namespace tavrin::shell::gtk
