// The native video publish against a racer that exchanges a parent of the
// chosen destination with a link to another folder while the output is
// copied and moved into place: the video lands in the chosen folder or
// nowhere, and a change is refused with its sentence.
#include <gtest/gtest.h>

#include "ffmpeg_fixture.h"
#include "main/export_destination.h"
#include "main/project_paths.h"
#include "racer.h"

namespace tavrin::testing {
namespace {

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FFmpegPublishRace, AParentSwappedForALinkNeverRedirectsTheVideo) {
  TemporaryFolder temp;
  Host host;
  Exporter exporter{host};
  fs::path parent = temp.path() / "real";
  fs::path chosen = parent / "dest";
  fs::path other = temp.path() / "other";
  fs::create_directories(chosen);
  fs::create_directories(other / "dest");
  write_text(other / "dest/keep.txt", "other");
  fs::create_directory_symlink(other, temp.path() / "real-link");

  std::vector<std::string> published;
  int changed = 0;
  // Each round encodes a fresh job (about a second): fewer rounds than the other races.
  for (int i = 0; i < 40; ++i) {
    std::string name = "clip-" + std::to_string(i) + ".mkv";
    Json info = exporter.choose_capture("matroska", kFFmpeg, chosen / name, false);
    ASSERT_TRUE(info.contains("ok")) << info;
    std::string id = info["ok"]["id"];
    ASSERT_EQ(exporter.push_all(id, false), Json({{"ok", nullptr}}));
    ASSERT_EQ(exporter.command("ffmpeg_encode", id), Json({{"ok", nullptr}}));
    Json answer;
    {
      Racer racer(parent.string(), (temp.path() / "real-link").string());
      answer = exporter.command("ffmpeg_publish", id);
    }
    if (answer == Json({{"ok", nullptr}})) {
      published.push_back(name);
    } else if (answer == Json({{"error", app::kDestinationChanged}})) {
      ++changed;
    } else {
      EXPECT_EQ(answer, Json({{"error", app::kSymbolicLinks}})) << "round " << i;
    }
  }
  EXPECT_EQ(names_in(other / "dest"), std::vector<std::string>{"keep.txt"}) << "nothing landed in the other folder";
  std::sort(published.begin(), published.end());
  EXPECT_EQ(names_in(chosen), published) << "every acknowledged video, and nothing else, is in the chosen folder";
  EXPECT_EQ(temp.staging_folders(), 0u);
  RecordProperty("changed", changed);
}

}  // namespace
}  // namespace tavrin::testing
