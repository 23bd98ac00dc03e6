// The PNG of a clipboard write: the page sends it as base64 text, and every
// shell decodes it here, so the test shell refuses exactly what the desktop
// refuses.
#pragma once

#include <string>

namespace tavrin::shell {

// The bytes of the `png` argument of plugin:clipboard|write. Text that is
// not padded standard base64, or that decodes to nothing, throws
// CommandFailure "invalid args `png` for command `plugin:clipboard|write`:
// expected base64 image data".
std::string clipboard_png_bytes(const std::string& base64);

}  // namespace tavrin::shell
