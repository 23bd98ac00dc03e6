/*
 * Decodes the clipboard's base64 text, turning a decoding error into an empty result so that a
 * single check refuses both bad and empty input.
 */
#include "shell/clipboard_image.h"

#include "main/base64.h"
#include "shell/shell.h"

namespace tavrin::shell {

std::string clipboard_png_bytes(const std::string& base64) {
  std::string bytes;
  try {
    bytes = app::decode_base64(base64);
  } catch (const app::Base64Error&) {
    bytes.clear();
  }
  if (bytes.empty()) throw CommandFailure("invalid args `png` for command `plugin:clipboard|write`: expected base64 image data");
  return bytes;
}

}  // namespace tavrin::shell
