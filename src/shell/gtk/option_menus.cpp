#include "shell/gtk/option_menus.h"

namespace tavrin::shell::gtk {
namespace {

struct HeldPress {
  GtkWidget* view;
  GdkEvent* release;
};

gboolean deliver_release(gpointer data) {
  auto* held = static_cast<HeldPress*>(data);
  // A window closed meanwhile has no page to tell.
  if (gtk_widget_get_realized(held->view)) gtk_widget_event(held->view, held->release);
  gdk_event_free(held->release);
  g_object_unref(held->view);
  delete held;
  return G_SOURCE_REMOVE;
}

// GDK's button masks follow one another from the first button's.
guint button_mask(guint button) { return button >= 1 && button <= 5 ? GDK_BUTTON1_MASK << (button - 1) : 0; }

gboolean on_show_option_menu(WebKitWebView* view, WebKitOptionMenu*, GdkEvent* event, GdkRectangle*, gpointer) {
  // A list opened from the keyboard has no press to release.
  if (event && event->type == GDK_BUTTON_PRESS) {
    GdkEvent* release = gdk_event_copy(event);
    release->type = GDK_BUTTON_RELEASE;
    release->button.state |= button_mask(release->button.button);
    // After the view's own handler has shown the list: the page's press then
    // ends where it began.
    g_idle_add(deliver_release, new HeldPress{GTK_WIDGET(g_object_ref(view)), release});
  }
  return FALSE;  // the view shows its list as usual
}

}  // namespace

void release_presses_that_open_lists(WebKitWebView* view) {
  g_signal_connect(view, "show-option-menu", G_CALLBACK(on_show_option_menu), nullptr);
}

}  // namespace tavrin::shell::gtk
