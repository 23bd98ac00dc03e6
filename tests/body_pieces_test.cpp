/*
 * Checks how a large command body is put together from pieces sent one after another. For each
 * piece, place() either refuses with a sentence or hands out the bytes to fill, and arrived() then
 * reports the piece as filled and returns the body once the last one is in. An upload is known by
 * its window and its name together. A refused piece drops the upload, so the sender has to begin
 * again at piece 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "shell/body_pieces.h"

namespace tavrin::testing {
namespace {

using shell::BodyPieces;
using shell::kBodyIncomplete;
using shell::kBodyPieceSize;
using shell::PieceTarget;

constexpr std::size_t kPiece = kBodyPieceSize;

// Places one piece and fills it with bytes that tell its position.
std::string send(BodyPieces& pieces, std::uint64_t window, const std::string& upload, std::uint64_t index,
                 std::uint64_t total, std::uint64_t length, const std::string& command = "project_audio_write") {
  // Only places and fills the piece. The test must call arrived() itself before it sends the next
  // one. An empty string means the piece was accepted.
  auto placed = pieces.place(window, upload, command, index, total, length);
  if (auto* refusal = std::get_if<std::string>(&placed)) return *refusal;
  auto target = std::get<PieceTarget>(placed).bytes;
  // The pattern counts from the start of the whole body and not of the piece, so it runs on across
  // piece borders: offset 250 holds 250, offset 251 holds 0 again.
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = static_cast<std::uint8_t>((index * kPiece + i) % 251);
  return "";
}

TEST(BodyPieces, TwoFullPiecesAndAnUnevenLastOneMakeTheWholeBody) {
  BodyPieces pieces;
  // Three pieces: indexes 0 and 1 are full, and index 2 carries the remaining 12,345 bytes.
  const std::uint64_t total = 2 * kPiece + 12'345;
  EXPECT_EQ(send(pieces, 1, "u", 0, total, kPiece), "");
  EXPECT_FALSE(pieces.arrived(1, "u"));
  EXPECT_EQ(send(pieces, 1, "u", 1, total, kPiece), "");
  EXPECT_FALSE(pieces.arrived(1, "u"));
  // Placed without send(), which would hide the `last` flag.
  auto last = pieces.place(1, "u", "project_audio_write", 2, total, 12'345);
  ASSERT_TRUE(std::get<PieceTarget>(last).last);
  auto target = std::get<PieceTarget>(last).bytes;
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = static_cast<std::uint8_t>((2 * kPiece + i) % 251);
  // The arrival of the last piece hands the body over and closes the upload, hence the zero open
  // uploads at the end.
  auto body = pieces.arrived(1, "u");
  ASSERT_TRUE(body);
  ASSERT_EQ(body->size(), total);
  for (std::size_t i = 0; i < total; ++i) ASSERT_EQ((*body)[i], i % 251) << i;
  EXPECT_EQ(pieces.open_uploads(1), 0u);
}

TEST(BodyPieces, PiecesThatDoNotFollowOnAreRefusedAndTheUploadDropped) {
  // With three full pieces, piece 1 is neither the first nor the last, so its length must be
  // exactly kPiece; one byte less or more is refused.
  const std::uint64_t total = 3 * kPiece;
  struct Case {
    const char* what;
    std::uint64_t index;
    std::uint64_t total;
    std::uint64_t length;
    const char* command;
    std::string refusal;
  };
  // After piece 0 of `total` bytes for project_audio_write:
  const std::vector<Case> cases = {
      {"skips a piece", 2, total, kPiece, "project_audio_write", kBodyIncomplete},
      {"repeats a piece", 0, total, kPiece, "project_audio_write", kBodyIncomplete},
      {"states another total", 1, total + 1, kPiece, "project_audio_write", kBodyIncomplete},
      {"is short", 1, total, kPiece - 1, "project_audio_write", kBodyIncomplete},
      {"is long", 1, total, kPiece + 1, "project_audio_write", kBodyIncomplete},
      {"names another command", 1, total, kPiece, "ffmpeg_push_audio", kBodyIncomplete},
      {"goes past the end", 3, total, kPiece, "project_audio_write", kBodyIncomplete},
  };
  for (const auto& c : cases) {
    BodyPieces pieces;
    ASSERT_EQ(send(pieces, 1, "u", 0, total, kPiece), "") << c.what;
    // Completes piece 0, so every case meets an upload that is waiting for piece 1.
    ASSERT_FALSE(pieces.arrived(1, "u"));
    EXPECT_EQ(send(pieces, 1, "u", c.index, c.total, c.length, c.command), c.refusal) << c.what;
    EXPECT_EQ(pieces.open_uploads(1), 0u) << c.what;
    // This piece 1 would have been right before the fault. Its refusal shows that the upload
    // cannot be resumed.
    EXPECT_EQ(send(pieces, 1, "u", 1, total, kPiece), kBodyIncomplete) << c.what << ": the upload is gone";
  }
}

TEST(BodyPieces, AnUploadMustStartAtPieceZeroWithinTheBound) {
  BodyPieces pieces;
  // None of the three opens an upload: the first has no piece 0 before it, the second states a
  // total of zero, and the third is one byte over the bound and gets a sentence of its own.
  EXPECT_EQ(send(pieces, 1, "late", 1, 2 * kPiece, kPiece), kBodyIncomplete);
  EXPECT_EQ(send(pieces, 1, "empty", 0, 0, 0), kBodyIncomplete);
  EXPECT_EQ(send(pieces, 1, "huge", 0, shell::kLargestBody + 1, kPiece), shell::kBodyTooLarge);
  EXPECT_EQ(pieces.open_uploads(1), 0u);
}

TEST(BodyPieces, AWindowHoldsAFewUploadsAtMost) {
  BodyPieces pieces;
  // Two pieces each, so an upload stays open after its first piece and keeps its place in the
  // window's limit.
  const std::uint64_t total = 2 * kPiece;
  for (std::size_t i = 0; i < shell::kUploadsPerWindow; ++i) {
    ASSERT_EQ(send(pieces, 1, "u" + std::to_string(i), 0, total, kPiece), "");
    pieces.arrived(1, "u" + std::to_string(i));
  }
  EXPECT_EQ(send(pieces, 1, "one more", 0, total, kPiece), shell::kTooManyUploads);
  // The limit is counted per window, so a full window 1 does not hold up window 2.
  EXPECT_EQ(send(pieces, 2, "other window", 0, total, kPiece), "");
  // Finishing one makes room again.
  ASSERT_EQ(send(pieces, 1, "u0", 1, total, kPiece), "");
  // The second piece completes "u0", which frees the place that "one more" was refused before.
  ASSERT_TRUE(pieces.arrived(1, "u0"));
  EXPECT_EQ(send(pieces, 1, "one more", 0, total, kPiece), "");
}

TEST(BodyPieces, ANewPageOrAClosedWindowDropsOnlyThatWindowsUploads) {
  BodyPieces pieces;
  const std::uint64_t total = 2 * kPiece;
  // Both windows use the name "u", so the test also shows that equal names in different windows
  // are separate uploads.
  for (std::uint64_t window : {1, 2}) {
    ASSERT_EQ(send(pieces, window, "u", 0, total, kPiece), "");
    pieces.arrived(window, "u");
  }
  pieces.clear_window(1);
  EXPECT_EQ(pieces.open_uploads(1), 0u);
  EXPECT_EQ(send(pieces, 1, "u", 1, total, kPiece), kBodyIncomplete);
  // Window 2 carries on with piece 1 as if nothing had happened, while window 1 lost its piece 0.
  EXPECT_EQ(send(pieces, 2, "u", 1, total, kPiece), "");
  EXPECT_TRUE(pieces.arrived(2, "u"));
}

}  // namespace
}  // namespace tavrin::testing
