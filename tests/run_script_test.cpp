// scripts/run as a newcomer starts it: without a display it says how to start
// under Xvfb before it installs or builds anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ffmpeg_fixture.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {

TEST(RunScript, WithoutADisplayItSaysHowToStartBeforeInstallingOrBuilding) {
  TempFolder tools;
  // Every command the preparation would run first records its name and fails.
  for (const char* tool : {"dpkg-query", "apt-get", "sudo", "npm", "node", "cmake"}) {
    write_text(tools / tool, "#!/bin/sh\necho " + std::string(tool) + " >> '" + (tools / "called") + "'\nexit 1\n");
    fs::permissions(tools / tool, fs::perms::owner_all);
  }
  const CommandOutput out = run_tool("env -i PATH=" + quoted(fs::path(tools.path())) + ":/usr/bin:/bin HOME=" + quoted(fs::path(tools.path())) +
                                     " bash " + quoted(fs::path(TAVRIN_SOURCE_DIR) / "scripts" / "run"));
  EXPECT_TRUE(WIFEXITED(out.status) && WEXITSTATUS(out.status) == 1) << out.text;
  EXPECT_EQ(out.text,
            "Tavrin Animator needs a graphical display: run it from a desktop session, or start it with "
            "'xvfb-run -a -s \"-screen 0 1920x1200x24\" scripts/run'.\n");
  EXPECT_FALSE(fs::exists(tools / "called")) << "ran before the display check: " << out.text;
}

}  // namespace
}  // namespace tavrin::testing
