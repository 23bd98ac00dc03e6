// The shell's own window operations behind the built-in window commands.
#include "shell/gtk/app_shell.h"

namespace tavrin::shell::gtk {
namespace {

// A window that is not realized has no GdkWindow yet and so counts as being in none of the states.
bool has_state(GtkWindow* window, GdkWindowState state) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface && (gdk_window_get_state(surface) & state) != 0;
}

// Sizes cross in physical pixels, as the page's devicePixelRatio expects.
Json physical_size(GtkWidget* widget, int width, int height) {
  // At scale 2, a width of 800 goes out as 1600.
  const int scale = gtk_widget_get_scale_factor(widget);
  return {{"width", width * scale}, {"height", height * scale}};
}

}  // namespace

// Actions return null, queries their value, and an unknown name throws. GTK passes minimize and
// maximize on as requests to the window manager, so a query made straight afterwards may still
// report the old state.
Json AppShell::window_builtin(const std::string& label, const std::string& operation) {
  ShellWindow& record = require(label);
  GtkWindow* window = record.window;
  GtkWidget* view = GTK_WIDGET(record.view);
  if (operation == "minimize") {
    gtk_window_iconify(window);
    return nullptr;
  }
  if (operation == "toggle_maximize") {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return nullptr;
  }
  if (operation == "start_dragging") {
    // Only while the press that asked for it is still held; a click that
    // already ended moves nothing.
    if (record.held_press) {
      const ButtonPress press = *record.held_press;
      // Cleared before the drag starts, so one press begins at most one move; the copy above keeps
      // its values for the call below.
      record.held_press.reset();
      gtk_window_begin_move_drag(window, static_cast<gint>(press.button), press.x_root, press.y_root, press.time);
    }
    return nullptr;
  }
  if (operation == "is_maximized") return static_cast<bool>(gtk_window_is_maximized(window));
  // GTK 3 has no window query for the iconified or fullscreen state, so both are read from the GDK
  // window's state bits.
  if (operation == "is_minimized") return has_state(window, GDK_WINDOW_STATE_ICONIFIED);
  if (operation == "is_fullscreen") return has_state(window, GDK_WINDOW_STATE_FULLSCREEN);
  if (operation == "is_focused") return static_cast<bool>(gtk_window_is_active(window));
  if (operation == "is_visible") return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)));
  if (operation == "is_decorated") return static_cast<bool>(gtk_window_get_decorated(window));
  if (operation == "is_resizable") return static_cast<bool>(gtk_window_get_resizable(window));
  if (operation == "title") {
    const char* title = gtk_window_get_title(window);
    // GTK returns null for a window without a title; the page gets an empty string.
    return title ? title : "";
  }
  if (operation == "inner_size") {
    // Measured on the web view, so anything else laid out in the window is not counted.
    return physical_size(view, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
  }
  if (operation == "outer_size") {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return physical_size(GTK_WIDGET(window), width, height);
  }
  if (operation == "scale_factor") return gtk_widget_get_scale_factor(GTK_WIDGET(window));
  throw CommandFailure("Command plugin:window|" + operation + " is not supported by this shell.");
}

}  // namespace tavrin::shell::gtk
