// Command bodies that arrive as one request or as ordered pieces of 8 MiB
// under one upload id. Every body has a stated length and is read into one
// buffer of exactly that size; a piece goes straight to its place in the
// upload's buffer. A window holds at most a few unfinished uploads, each
// bounded, and loses them all when its page changes or it closes. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>

#include "shell/shell.h"

namespace tavrin::shell {

inline constexpr std::size_t kBodyPieceSize = std::size_t{8} << 20;
inline constexpr std::size_t kLargestBody = std::size_t{256} << 20;
inline constexpr std::size_t kUploadsPerWindow = 4;
inline constexpr const char* kBodyIncomplete = "The command's body arrived incomplete.";
inline constexpr const char* kBodyTooLarge = "The command's body is larger than 256 MiB.";
inline constexpr const char* kTooManyUploads = "Too many command bodies are arriving at once.";

// A zero-filled buffer of exactly `size` bytes; one of 16 MiB or more is
// backed by huge pages where the kernel offers them.
Bytes exact_buffer(std::size_t size);

// Where one piece's bytes go, and whether the body is complete after it.
struct PieceTarget {
  std::span<std::uint8_t> bytes;
  bool last = false;
};

class BodyPieces {
 public:
  // Piece `index` of an upload of `total` bytes for `command`, whose request
  // states `length` bytes. Piece 0 opens the upload; every later piece must
  // be the next one of the same command and total, and each but the last is
  // exactly 8 MiB. A refusal drops the upload and answers the sentence.
  std::variant<PieceTarget, std::string> place(std::uint64_t window, const std::string& upload,
                                               const std::string& command, std::uint64_t index, std::uint64_t total,
                                               std::uint64_t length);
  // The piece's bytes are in; answers the whole body after the last piece
  // (the upload is then closed) and nothing before.
  std::optional<Bytes> arrived(std::uint64_t window, const std::string& upload);
  // Drops one upload (a piece that could not be read).
  void drop(std::uint64_t window, const std::string& upload);
  // The window's page changed or the window closed.
  void clear_window(std::uint64_t window);

  std::size_t open_uploads(std::uint64_t window) const;

 private:
  struct Upload {
    std::string command;
    std::uint64_t total = 0;
    std::uint64_t next = 0;  // index of the piece expected next
    Bytes body;
  };
  using Key = std::pair<std::uint64_t, std::string>;
  std::map<Key, Upload> uploads_;
};

}  // namespace tavrin::shell
