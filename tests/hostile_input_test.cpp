// Hostile input at the command boundary: NUL bytes and empty paths in every
// command that takes a path or name, JSON nested without end, and bytes that
// are not UTF-8 in text the test driver echoes.
#include <gtest/gtest.h>

#include "driver_process.h"
#include "main/project_paths.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {

// Feeds paths that are empty or carry NUL bytes to the command boundary, both as dialog answers
// and as request fields, and demands one exact error for each. The first test compares the folder
// tree before and after, so a refusal that still touched the disk would show. The second test
// talks to a separate driver process, which must survive each bad message and answer the next one.
const std::string kNul = app::kNulInPath;
const std::string kEmpty = "Paths and names must not be empty.";

TEST(HostileInput, NulBytesAndEmptyPathsAreRefusedInEveryCommandBeforeTheDisk) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.create(temp.path());
  write_text(temp / "notes.txt", "notes");
  // Taken once the project and the notes file exist, so the comparison at the end sees only what
  // the refused commands did.
  auto before = tree(temp.path());
  // The explicit length keeps the NUL: one NUL byte plus the six characters of "/x.tvn" make 7.
  // Without it the string would end at the NUL and add nothing.
  const std::string nul_folder = temp.path() + std::string("\0/x.tvn", 7);
  struct Case {
    std::string name;
    std::optional<std::string> dialog;
    Json request;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"select NUL", std::string("/\0/x.tvn", 8), {{"op", "select"}}, kNul},
      {"select folder NUL", folder + std::string("\0/x.tvn", 7), {{"op", "select"}}, kNul},
      {"select empty", "", {{"op", "select"}}, kEmpty},
      {"create NUL parent", nul_folder, {{"op", "create"}, {"project", "New.tvn"}}, kNul},
      {"create empty parent", "", {{"op", "create"}, {"project", "New.tvn"}}, kEmpty},
      {"duplicate NUL parent", nul_folder, {{"op", "duplicate"}, {"project", "New.tvn"}, {"source", folder}}, kNul},
      {"still NUL", temp.path() + std::string("/notes.txt\0.png", 15),
       {{"op", "export-still"}, {"path", "png"}, {"project", "f.png"}, {"content", "iVBORw=="}}, kNul},
      {"web NUL", nul_folder, {{"op", "export-web-folder"}, {"project", "W-web"}, {"files", Json::array()}}, kNul},
      {"project NUL", std::nullopt, {{"op", "read"}, {"project", folder + std::string("\0", 1)}, {"path", "x.json"}}, kNul},
      {"source NUL", std::nullopt, {{"op", "duplicate"}, {"project", "N.tvn"}, {"source", std::string("\0", 1)}}, kNul},
  };
  for (const auto& c : cases) {
    // Tests whether an answer is present, not whether it has text, so the cases with "" do queue
    // an empty path.
    if (c.dialog) host.shell().queue_dialog_answer(*c.dialog);
    EXPECT_EQ(host.op(c.request), error(c.message)) << c.name;
  }
  for (const std::string op : {"read", "write", "commit", "exists"}) {
    Json request = {{"op", op}, {"project", folder}, {"path", std::string("scenes/a.json\0.x", 16)}, {"content", "{}"}};
    EXPECT_EQ(host.op(request), error(kNul)) << op;
  }
  EXPECT_EQ(host.call("project_audio_read", {{"owner", {folder, std::string("assets/audio/a\0.wav", 19)}}}, "main", kMainPage),
            error(kNul));
  EXPECT_EQ(host.call_raw("project_audio_write", upload({{"project", ""}, {"path", "assets/audio/a.wav"}}, wav(8))),
            error(kEmpty));
  EXPECT_EQ(read_text(temp / "notes.txt"), "notes");
  EXPECT_EQ(tree(temp.path()), before) << "nothing was made or changed";
}

TEST(HostileInput, TheDriverAnswersDeepNestingAndBrokenUtf8AndGoesOn) {
  DriverProcess driver;
  // The brackets balance, so the text is well-formed JSON and only its depth, 100,000 against a
  // limit of 512, can cause the refusal.
  std::string deep = "{\"command\":\"project_operation\",\"args\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  EXPECT_EQ(driver.send_text(deep), error("driver: JSON arguments are nested deeper than 512 levels."));
  DriverJson broken = driver.send_text("{\"command\":\"no\xff\xfe such\"}");
  EXPECT_TRUE(broken.contains("error")) << broken;
  EXPECT_EQ(driver.send({{"wait", 0}}), ok(nullptr)) << "the driver is still answering";
  EXPECT_EQ(driver.finish(), 0);
}

}  // namespace
}  // namespace tavrin::testing
