// The in-memory file that carries a large answer to the web process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/shared_memory.h"

namespace tavrin::platform {
namespace {

TEST(SharedMemory, HoldsTheBytesFromTheStartAndKeepsItsSize) {
  std::vector<std::uint8_t> bytes(3 * 65'536 + 17);
  for (std::size_t i = 0; i < bytes.size(); i += 1) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
  UniqueFd file = shared_copy(bytes);
  // A second descriptor, as the receiving process gets it, reads from the start.
  UniqueFd received = duplicate(file.get());
  std::vector<std::uint8_t> read(bytes.size() + 1);
  EXPECT_EQ(read_into(received.get(), read), bytes.size());
  read.pop_back();
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(file_size(file.get()), bytes.size());
  // Sealed: the file can neither shrink under a reader nor grow.
  EXPECT_NE(ftruncate(file.get(), 1), 0);
  EXPECT_NE(ftruncate(file.get(), static_cast<off_t>(bytes.size()) * 2), 0);
}

TEST(SharedMemory, AnEmptyAnswerIsAnEmptyFile) {
  UniqueFd file = shared_copy({});
  EXPECT_EQ(file_size(file.get()), 0u);
}

}  // namespace
}  // namespace tavrin::platform
