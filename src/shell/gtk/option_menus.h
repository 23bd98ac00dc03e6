// Gives the page the release of a press that opened a drop-down list.
//
// A press on a select element makes the web view show the element's list in
// a menu of its own, which grabs the pointer: the release of that press goes
// to the menu, and the page, which had the press, keeps the button held. Its
// next press then arrives as a move with the button held instead of a press,
// so the first drag on the stage after a drop-down drew nothing. The view is
// handed the release of the press as soon as the list is shown.
#pragma once

#include <webkit2/webkit2.h>

namespace tavrin::shell::gtk {

void release_presses_that_open_lists(WebKitWebView* view);

}  // namespace tavrin::shell::gtk
