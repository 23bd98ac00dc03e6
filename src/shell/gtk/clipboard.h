// The system clipboard through GTK, behind the shell's clipboard commands.
// The desktop web view writes text and PNG images to the clipboard itself but
// refuses to read what another program put there; these read the offered
// image, text and the editor's own marker type, and write text, a PNG image
// or the marker as real clipboard targets.
#pragma once

#include <nlohmann/json.hpp>

namespace tavrin::shell::gtk {

class AppShell;

// The media type that marks a copy made on the editor's stage.
inline constexpr const char* kArtworkMarkerType = "application/x-tavrin-artwork-clipboard";

// What the clipboard offers, read on the main thread and answered from any
// thread: {"types": [...], "image"?: {"type", "bytes", "base64"?}, "text"?,
// "textBytes"?, "marker"?}. Images over 4,000,000 bytes and text over 40,000
// bytes are described by their size only; nothing larger crosses the bridge.
nlohmann::json read_clipboard(AppShell& shell);

// Puts {"text"?, "png"? (base64), "marker"?} on the clipboard as one offer;
// throws CommandFailure for bad arguments.
void write_clipboard(AppShell& shell, const nlohmann::json& args);

}  // namespace tavrin::shell::gtk
