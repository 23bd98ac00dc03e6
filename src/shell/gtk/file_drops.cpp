/*
 * Tells file drags of other programs from the rest and, on a view that asks for it, refuses them
 * during motion and at the drop. Other drags get FALSE and go on to the view's own handlers.
 */
#include "shell/gtk/file_drops.h"

namespace tavrin::shell::gtk {

// A drag from another program that carries files.
bool is_outside_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;  // a drag inside the page
  GdkAtom files = gdk_atom_intern_static_string("text/uri-list");
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == files) return true;
  }
  return false;
}

namespace {

gboolean refuse_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_outside_file_drag(context)) return FALSE;
  // Action 0 tells the source that no drop is possible here; returning TRUE then keeps the view
  // from offering one.
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean refuse_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_outside_file_drag(context)) return FALSE;
  // Ends the drag as failed, with nothing for the source to delete.
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace

void keep_file_drops_from_page(WebKitWebView* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(refuse_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(refuse_drop), nullptr);
}

}  // namespace tavrin::shell::gtk
