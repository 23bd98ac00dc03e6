// Forwards a graphics tablet's contacts on a web view to the page's pen hook.
// The web view reports pen input to the page as a plain mouse; this reads the
// GDK events of the pen and eraser devices before the view handles them and
// pushes one sample per contact, so each sample reaches the page ahead of the
// mouse event it belongs to.
#pragma once

#include <webkit2/webkit2.h>

namespace tavrin::shell::gtk {

void forward_pen_samples(WebKitWebView* view);

}  // namespace tavrin::shell::gtk
