// Project-relative paths, new folder names and the link walk.
#include <gtest/gtest.h>
#include <unistd.h>

#include "main/project_paths.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {

// Checks the rules for names and paths without a host: a table of inputs goes to each function,
// and the answer or the error text is compared. This helper turns the exception of
// project_path_parts into its message, with an empty string for a path that was accepted. Only the
// link test needs real folders, as the other rules look at text alone.
std::string parts_error(const std::string& relative) {
  try {
    app::project_path_parts(relative);
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(ProjectPaths, UnsafeOrOverlongRelativePathsAreRefused) {
  // The last entry is built with an explicit length, since a plain literal would end at the zero
  // byte and test just "a".
  for (const std::string& relative : std::vector<std::string>{"", "/project.json", "scenes/", "scenes//a.json", ".", "..", "../x", "scenes/../../x", "a/./b", "a\\b",
        "a b", "sc\xc3\xa9ne.json", "C:/x", "~/x", "a:b", std::string("a\0b", 3)}) {
    EXPECT_EQ(parts_error(relative), app::kUnsafeRelativePath) << relative;
  }
  // 33 folders and a file make 34 parts, which is too deep. Cutting off one "d/" leaves 33 parts,
  // which pass. The length limit is likewise inclusive at 1024.
  std::string deep;
  for (int i = 0; i < 33; ++i) deep += "d/";
  EXPECT_EQ(parts_error(deep + "a.json"), app::kPathTooDeep);
  EXPECT_EQ(parts_error(std::string(1025, 'a')), app::kPathTooDeep);
  EXPECT_EQ(parts_error(deep.substr(2) + "a.json"), "");
  EXPECT_EQ(parts_error(std::string(1024, 'a')), "");
  EXPECT_EQ(app::project_path_parts(".tavrin/autosaves/latest.json"),
            (std::vector<std::string>{".tavrin", "autosaves", "latest.json"}));
  // Three dots are an ordinary name; just "." and ".." have a special meaning.
  EXPECT_EQ(app::project_path_parts(".../x"), (std::vector<std::string>{"...", "x"}));
}

TEST(ProjectPaths, LinksAnywhereOnAChosenPathAreRefusedAndMissingTailsPass) {
  TempFolder temp;
  fs::create_directories(temp / "real.tvn/scenes");
  fs::create_directory_symlink(temp / "real.tvn", temp / "linked.tvn");
  EXPECT_THROW(app::check_no_links(temp / "linked.tvn/project.json"), std::exception);
  // A tail that does not exist yet passes, so a path can be checked before it is created.
  EXPECT_NO_THROW(app::check_no_links(temp / "real.tvn/missing/also-missing"));
}

TEST(ProjectPaths, ScriptPathRule) {
  // Windows device names are refused in either case, as a folder, and by the text before the first
  // dot, as in "COM1.x.ts". "com0" is not treated as one.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"scripts/main.ts", true},        {"scripts/a/b/c.ts", true},     {"scripts/a.b.c.ts", true},
      {"scripts/x.ts", true},           {"scripts/.ts", false},         {"scripts/main.TS", false},
      {"Scripts/main.ts", false},       {"scripts/.hidden.ts", false},  {"scripts/main.ts.", false},
      {"scripts/nul.ts", false},        {"scripts/COM1.x.ts", false},   {"scripts/lpt9.ts", false},
      {"scripts/com0.ts", true},        {"scripts/my script.ts", false}, {"scripts/con/a.ts", false},
      {"scripts//a.ts", false},         {"scripts/a.js", false},        {"main.ts", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(app::is_project_script_path(path), expected) << path;
}

TEST(ProjectPaths, ProjectFolderNameRule) {
  // The part before ".tvn" may have 81 characters but not 82, and may not contain a dot.
  const std::vector<std::pair<std::string, bool>> cases = {
      {".tvn", false},          {"a.tvn", true},  {"a.b.tvn", false},       {"My Walk.tvn", true},
      {"Walk.TVN", false},      {"Walk", false},  {std::string(81, 'a') + ".tvn", true},
      {std::string(82, 'a') + ".tvn", false},     {"a/b.tvn", false},       {"caf\xc3\xa9.tvn", false},
      {"a_b-c.tvn", true},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(app::check_project_folder_name(name), expected) << name;
}

}  // namespace
}  // namespace tavrin::testing
