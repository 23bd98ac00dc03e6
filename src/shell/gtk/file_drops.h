// Files dragged in from other programs. A window whose web view handles file
// drops itself keeps them from the page (and opens nothing); otherwise the
// page receives them like any drop. No window ever navigates to a dropped
// file (the shell refuses file: navigations).
#pragma once

#include <webkit2/webkit2.h>

namespace tavrin::shell::gtk {

void keep_file_drops_from_page(WebKitWebView* view);

// A drag from another program that carries files.
bool is_outside_file_drag(GdkDragContext* context);

}  // namespace tavrin::shell::gtk
