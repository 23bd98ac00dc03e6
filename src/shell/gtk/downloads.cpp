// Downloads a page starts: the save dialog of the window that started the
// download asks where the file goes, starting from the page's suggested name.
// A cancelled dialog, or a chosen file that already exists, cancels the
// download; the download itself is told never to overwrite, so a file that
// appears after the check is kept as well.
#include "shell/gtk/downloads.h"

#include <string>

#include "shell/gtk/app_shell.h"

namespace tavrin::shell::gtk {
namespace {

std::string window_label_of(AppShell& shell, WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  for (const auto& window : shell.windows()) {
    if (window->view == view) return window->label;
  }
  return {};
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  auto& shell = *static_cast<AppShell*>(data);
  DialogOptions options;
  options.window_label = window_label_of(shell, download);
  if (suggested_name && *suggested_name) options.default_name = suggested_name;
  options.confirm_overwrite = false;
  const std::optional<std::string> path = shell.save_file(options);
  if (!path || g_file_test(path->c_str(), G_FILE_TEST_EXISTS)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

}  // namespace

void register_downloads(AppShell& shell) {
  g_signal_connect(shell.web_context(), "download-started", G_CALLBACK(on_download_started), &shell);
}

}  // namespace tavrin::shell::gtk
