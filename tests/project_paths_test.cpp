// Project-relative paths, new folder names and the link walk.
#include <gtest/gtest.h>
#include <unistd.h>

#include "main/project_paths.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {

std::string join_error(const std::string& folder, const std::string& relative) {
  try {
    app::join_project_path(folder, relative);
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(ProjectPaths, UnsafeRelativePathsAreRefused) {
  TempFolder temp;
  for (const std::string relative :
       {"", "/project.json", "scenes/", "scenes//a.json", ".", "..", "../x", "scenes/../../x", "a/./b", "a\\b",
        "a b", "sc\xc3\xa9ne.json", "C:/x", "~/x", "a:b"}) {
    EXPECT_EQ(join_error(temp.path(), relative), app::kUnsafeRelativePath) << relative;
  }
  EXPECT_EQ(app::join_project_path(temp.path(), ".tavrin/autosaves/latest.json"), temp / ".tavrin/autosaves/latest.json");
  EXPECT_EQ(app::join_project_path(temp.path(), "project.json"), temp / "project.json");
  EXPECT_EQ(app::join_project_path(temp.path(), ".../x"), temp / ".../x");
}

TEST(ProjectPaths, LinksAnywhereOnThePathAreRefusedAndMissingTailsPass) {
  TempFolder temp;
  fs::create_directories(temp / "real.tvn/scenes");
  fs::create_directory_symlink(temp / "real.tvn", temp / "linked.tvn");
  fs::create_directory_symlink(temp / "elsewhere", temp / "real.tvn/assets");
  EXPECT_EQ(join_error(temp / "linked.tvn", "project.json"), app::kSymbolicLinks);
  EXPECT_EQ(join_error(temp / "real.tvn", "assets/a.png"), app::kSymbolicLinks);
  EXPECT_EQ(join_error(temp / "real.tvn", "scenes/new/deeper/a.json"), "");
  EXPECT_NO_THROW(app::check_no_links(temp / "real.tvn/missing/also-missing"));
}

TEST(ProjectPaths, ScriptPathRule) {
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
