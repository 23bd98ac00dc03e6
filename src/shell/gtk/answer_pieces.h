// Large answers travel to the page as calls into it, in pieces of at most
// 4 MiB: WebKit reads a scheme answer 8 KiB per message, which caps a
// download at about 20 MiB/s, while string arguments of a function call run
// several times faster. The scheme request itself is answered with a small
// note of what follows; the page bridge puts the pieces together for the
// request it started and ignores pieces of any other.
#pragma once

#include <cstdint>
#include <string>

#include "shell/shell.h"

namespace tavrin::shell::gtk {

class AppShell;

// The page that asked: its window, the page it showed then, and the id its
// bridge gave the request.
struct PieceRoute {
  std::uint64_t window = 0;
  std::uint64_t navigation = 0;
  std::string request;
};

// Answers above this size go in pieces.
inline constexpr std::size_t kPiecedAnswerFrom = std::size_t{256} << 10;
inline constexpr const char* kPiecesType = "application/x-tavrin-pieces";

// What the page receives: bytes (an ArrayBuffer, sent as base64), a text (a
// string) or a JSON text (the value it holds).
enum class PieceKind { Bytes, Text, Json };

// Main thread. Answers the note for the scheme request ({kind, pieces,
// length}) and starts the delivery, which checks before every piece that the
// route's window still shows the same page of the editor's origin and
// abandons the answer when it does not. A few pieces are on their way at once.
Json deliver_in_pieces(AppShell& shell, PieceRoute route, PieceKind kind, Bytes bytes, std::string text);

}  // namespace tavrin::shell::gtk
