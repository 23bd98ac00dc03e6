/*
 * Handles a file drag from outside in three steps, one for each GTK signal: motion offers a copy,
 * the drop asks for the list of addresses, and the arriving list is read and passed to the page as
 * a script call. The drop point waits on the widget as a PendingDrop between the last two steps,
 * and its presence also tells deliver_files that the data is its own. Drags that
 * is_outside_file_drag turns down go on to the web view.
 */
#include "shell/gtk/dropped_files.h"

#include <memory>
#include <string>

#include "shell/gtk/file_drops.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/page_calls.h"
#include "shell/shell.h"

namespace tavrin::shell::gtk {
namespace {

// Inclusive: a file of 4,000,000 bytes is read, one of 4,000,001 is not.
constexpr goffset kMaxFileBytes = 4'000'000;
constexpr int kMaxFiles = 64;
constexpr const char* kPendingKey = "tavrin-pending-file-drop";

struct PendingDrop {
  int x = 0;
  int y = 0;
};

struct StrvDeleter {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};

gboolean accept_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_outside_file_drag(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean request_files(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  if (!is_outside_file_drag(context)) return FALSE;
  auto* pending = new PendingDrop{x, y};
  // Storing under the same key frees an earlier drop that never got its data, and destroying the
  // widget frees the last one.
  g_object_set_data_full(G_OBJECT(widget), kPendingKey, pending, [](gpointer data) { delete static_cast<PendingDrop*>(data); });
  // The data comes later through "drag-data-received"; the drag stays open until deliver_files
  // finishes it.
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

// One dropped file as {name, base64}: empty when it is not a readable regular file of at most 4,000,000 bytes.
Json read_dropped_file(GFile* file) {
  GCharPtr name(g_file_get_basename(file));
  // Starts with empty contents, so each early return below still tells the page the file's name.
  Json entry = {{"name", name ? name.get() : ""}, {"base64", ""}};
  GErrorPtr error;
  GError* raw = nullptr;
  GObjectPtr<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, &raw));
  error.reset(raw);
  if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR || g_file_info_get_size(info.get()) > kMaxFileBytes) {
    return entry;
  }
  char* contents = nullptr;
  gsize length = 0;
  raw = nullptr;
  if (!g_file_load_contents(file, nullptr, &contents, &length, nullptr, &raw)) {
    error.reset(raw);
    return entry;
  }
  GCharPtr owned(contents);
  // The file may have grown between the size query and the load, so the length actually read is
  // checked too.
  if (length > static_cast<gsize>(kMaxFileBytes)) return entry;
  GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(owned.get()), length));
  entry["base64"] = encoded.get();
  return entry;
}

void deliver_files(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                   gpointer) {
  auto* pending = static_cast<PendingDrop*>(g_object_get_data(G_OBJECT(widget), kPendingKey));
  if (!pending) return;  // not a drop this handler asked for
  // Keeps the view's own handler from processing the same data and finishing the drag a second
  // time.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  Json files = Json::array();
  std::unique_ptr<gchar*, StrvDeleter> uris(gtk_selection_data_get_uris(data));
  // A null list means no files. The limit counts entries added, not addresses seen, so skipped
  // remote ones use up no place.
  for (int i = 0; uris && uris.get()[i] && static_cast<int>(files.size()) < kMaxFiles; ++i) {
    GObjectPtr<GFile> file(g_file_new_for_uri(uris.get()[i]));
    if (!g_file_is_native(file.get())) continue;  // local files only; nothing is fetched
    files.push_back(read_dropped_file(file.get()));
  }
  // Copies the point into the JSON before the next line frees pending.
  Json drop = {{"x", pending->x}, {"y", pending->y}, {"files", files}};
  g_object_set_data(G_OBJECT(widget), kPendingKey, nullptr);
  // Reports success when at least one local file was listed, even if its contents stayed empty.
  // The second flag is FALSE because a copy must not make the source delete anything.
  gtk_drag_finish(context, !files.empty(), FALSE, time);
  if (files.empty()) return;
  // The && makes the call do nothing on a page without the hook. Bytes that are not valid UTF-8,
  // possible in a file name, are replaced instead of making dump throw.
  std::string call = "window.__tavrinDroppedFiles&&window.__tavrinDroppedFiles(" +
                     drop.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
  run_page_call(WEBKIT_WEB_VIEW(widget), call);
}

}  // namespace

void deliver_file_drops_to_page(WebKitWebView* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(accept_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(request_files), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(deliver_files), nullptr);
}

}  // namespace tavrin::shell::gtk
