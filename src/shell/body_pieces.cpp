/*
 * Assembles command bodies from ordered pieces. For each piece the caller asks place for a target,
 * fills it, then calls arrived, or drop when reading failed. Only arrived moves the upload on to
 * its next index, so a following piece is refused until the one before it is confirmed.
 */
#include "shell/body_pieces.h"

#include <algorithm>

#include "platform/huge_pages.h"

namespace tavrin::shell {

Bytes exact_buffer(std::size_t size) {
  // Small buffers mostly reuse freed memory, and a huge page fault may wait
  // for the kernel to compact memory: only bodies in pieces ask for them.
  constexpr std::size_t kHugePagesFrom = 2 * kBodyPieceSize;
  Bytes bytes;
  bytes.reserve(size);
  // The advice must come between reserve and resize: resize writes zeros and so touches the pages,
  // and the reserved block does not move.
  if (size >= kHugePagesFrom) platform::prefer_huge_pages(bytes.data(), size);
  bytes.resize(size);
  return bytes;
}

std::variant<PieceTarget, std::string> BodyPieces::place(std::uint64_t window, const std::string& upload,
                                                         const std::string& command, std::uint64_t index,
                                                         std::uint64_t total, std::uint64_t length) {
  const Key key{window, upload};
  auto at = uploads_.find(key);
  if (index == 0) {
    if (at != uploads_.end()) {
      // A second piece 0 under an open id ends the earlier upload too.
      uploads_.erase(at);
      return std::string(kBodyIncomplete);
    }
    if (total == 0) return std::string(kBodyIncomplete);
    if (total > kLargestBody) return std::string(kBodyTooLarge);
    if (open_uploads(window) >= kUploadsPerWindow) return std::string(kTooManyUploads);
    at = uploads_.emplace(key, Upload{command, total, 0, {}}).first;
  } else if (at == uploads_.end()) {
    return std::string(kBodyIncomplete);
  }
  Upload& open = at->second;
  const std::uint64_t offset = index * kBodyPieceSize;
  // The order matters: offset < total is tested before total - offset, which could otherwise wrap
  // around. A 20 MiB body takes pieces of 8, 8 and 4 MiB at offsets 0, 8 and 16 MiB.
  const bool fits = open.command == command && open.total == total && open.next == index && offset < total &&
                    length == std::min<std::uint64_t>(kBodyPieceSize, total - offset);
  if (!fits) {
    uploads_.erase(at);
    return std::string(kBodyIncomplete);
  }
  // Allocated only once piece 0 has passed the checks. The returned span points into this buffer
  // and is valid only while the upload stays open.
  if (open.body.empty()) open.body = exact_buffer(total);
  return PieceTarget{std::span<std::uint8_t>(open.body).subspan(offset, length), offset + length == total};
}

std::optional<Bytes> BodyPieces::arrived(std::uint64_t window, const std::string& upload) {
  auto at = uploads_.find(Key{window, upload});
  // An upload dropped or cleared while its piece was being read ends here, with the same answer as
  // an unfinished one.
  if (at == uploads_.end()) return std::nullopt;
  Upload& open = at->second;
  open.next += 1;
  if (open.next * kBodyPieceSize < open.total) return std::nullopt;
  Bytes body = std::move(open.body);
  uploads_.erase(at);
  return body;
}

void BodyPieces::drop(std::uint64_t window, const std::string& upload) { uploads_.erase(Key{window, upload}); }

void BodyPieces::clear_window(std::uint64_t window) {
  std::erase_if(uploads_, [window](const auto& entry) { return entry.first.first == window; });
}

std::size_t BodyPieces::open_uploads(std::uint64_t window) const {
  return static_cast<std::size_t>(
      std::count_if(uploads_.begin(), uploads_.end(), [window](const auto& entry) { return entry.first.first == window; }));
}

}  // namespace tavrin::shell
