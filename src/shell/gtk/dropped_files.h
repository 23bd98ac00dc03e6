// Files dragged in from other programs, handed to the page. The web view
// itself shows a file drag from outside only as addresses (no files), so a
// window whose page takes file drops receives them here instead: the drop is
// accepted as a copy, each dropped local file of at most 4,000,000 bytes is
// read and the page's `__tavrinDroppedFiles` is called with the drop point
// and the files' names and bytes (base64). A larger file arrives empty, so
// the page refuses it as too large. Nothing is read before the drop.
#pragma once

#include <webkit2/webkit2.h>

namespace tavrin::shell::gtk {

void deliver_file_drops_to_page(WebKitWebView* view);

}  // namespace tavrin::shell::gtk
