/*
 * Checks that has_render_node accepts a path only when it can be opened and is a character device;
 * /dev/null serves as a device that needs no GPU.
 */
#include "platform/render_devices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tavrin::testing {
namespace {

TEST(RenderDevices, ANamedDeviceCountsOnlyAsAnOpenableCharacterDevice) {
  const std::string regular = ::testing::TempDir() + "render-node-stand-in";
  std::FILE* file = std::fopen(regular.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(platform::has_render_node(std::string("/dev/null")));
  // This file exists and opens, so only its type can rule it out.
  EXPECT_FALSE(platform::has_render_node(regular));
  EXPECT_FALSE(platform::has_render_node(std::string("/dev/dri/no-such-node")));
  std::remove(regular.c_str());
}

}  // namespace
}  // namespace tavrin::testing
