// Selecting, creating, reading, listing, writing and releasing project
// folders through project_operation, on real folders.
#include <gtest/gtest.h>

#include "project_fixture.h"

namespace tavrin::testing {
namespace {

// Drives project_operation through a ProjectHost against real directories in a TempFolder, then
// compares the JSON answers with what is on disk. A folder has to be created or selected through a
// chooser before ops such as read and write accept it, so the chooser's answer is queued on the
// shell before the op that opens it. take_dialogs later tells which choosers were opened. Files
// are planted and inspected directly with the fixture's helpers, so the disk is judged
// independently of the host's answers. Messages are compared in full, which makes their wording
// part of the tested behaviour.
TEST(ProjectSelection, SelectingTheSameFolderTwiceKeepsOneRecord) {
  TempFolder temp;
  fs::create_directory(temp / "Walk.tvn");
  ProjectHost host;
  EXPECT_EQ(host.select(temp / "Walk.tvn"), temp / "Walk.tvn");
  // The trailing slash is another spelling of the same folder. The answer comes back without it,
  // and the count of one below shows that both spellings share a record.
  EXPECT_EQ(host.select(temp / "Walk.tvn/"), temp / "Walk.tvn");
  EXPECT_EQ(host.states().get<projects::Projects>().folders.size(), 1u);
  // Queuing no path acts as a cancelled chooser, which answers ok(null) and not an error.
  host.shell().queue_dialog_answer(std::nullopt);
  EXPECT_EQ(host.op({{"op", "select"}}), ok(nullptr));
  EXPECT_EQ(host.shell().take_dialogs().back().title, "Open a .tvn project folder");
}

TEST(ProjectSelection, OnlyActualTvnFoldersWithoutLinksAreAccepted) {
  TempFolder temp;
  write_text(temp / "file.tvn", "x");
  fs::create_directory(temp / "Upper.TVN");
  fs::create_directory(temp / "plain");
  fs::create_directory(temp / "real.tvn");
  fs::create_directory_symlink(temp / "real.tvn", temp / "link.tvn");
  fs::create_directory_symlink(temp.path(), temp / "via");
  ProjectHost host;
  // A regular file, an extension in the wrong case, a folder without the extension and a path that
  // does not exist share one message.
  for (const auto& name : {"file.tvn", "Upper.TVN", "plain", "missing.tvn"}) {
    host.shell().queue_dialog_answer(temp / name);
    EXPECT_EQ(host.op({{"op", "select"}}), error("Select an actual .tvn directory")) << name;
  }
  // In "via/real.tvn" the last part is a real folder; a link earlier in the path is enough for the
  // refusal.
  for (const auto& name : {"link.tvn", "via/real.tvn"}) {
    host.shell().queue_dialog_answer(temp / name);
    EXPECT_EQ(host.op({{"op", "select"}}), error("Symbolic links are not allowed")) << name;
  }
  // A refused selection must leave no record behind, or later ops could name that folder as if it
  // had been chosen.
  EXPECT_TRUE(host.states().get<projects::Projects>().folders.empty());
}

TEST(ProjectSelection, AFolderReplacedOnDiskIsRefusedUntilReleased) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.two_layer_project(temp.path());
  // One request is reused throughout, so a different answer can come only from the state of the
  // disk or of the selection.
  const Json read = {{"op", "read"}, {"project", folder}, {"path", "project.json"}};
  EXPECT_EQ(host.op(read), ok(kTwoLayerManifest));

  fs::rename(folder, temp / "Moved.tvn");
  EXPECT_EQ(host.op(read), error("The project folder moved or is unavailable. The file or folder no longer exists. It may have been moved, renamed or deleted. "
                                 "Restore the original folder and try again."));
  // The copy has the recorded path and the same contents, yet it is refused: the host has to tell
  // the directory itself apart, not merely its name or its files.
  fs::copy(temp / "Moved.tvn", folder, fs::copy_options::recursive);
  EXPECT_EQ(host.op(read), error("Project folder changed on disk. Restore the original folder and try again."));
  // Choosing the path again does not overwrite the old record. It has to be released first, as the
  // next step does.
  host.shell().queue_dialog_answer(folder);
  EXPECT_EQ(host.op({{"op", "select"}}),
            error("This project folder was replaced. Close its open tab or restore the original folder."));

  // Release drops the record, so the same path now counts as not selected, and a new selection
  // takes the copy as a project of its own.
  EXPECT_EQ(host.op({{"op", "release"}, {"project", folder}}), ok(nullptr));
  EXPECT_EQ(host.op(read), error("Project folder was not selected by the user"));
  EXPECT_EQ(host.select(folder), folder);
  EXPECT_EQ(host.op(read), ok(kTwoLayerManifest));
  // Releasing a folder that has no record is not an error, so a caller may release without knowing
  // whether the selection still stands.
  EXPECT_EQ(host.op({{"op", "release"}, {"project", "/never/selected.tvn"}}), ok(nullptr));
}

TEST(ProjectOperation, DispatchOrderAndMissingFields) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.create(temp.path());
  // Removes the chooser that create opened, so that the emptiness check at the end sees just the
  // dialogs of the table's requests.
  host.shell().take_dialogs();
  // The rows pin the order of checks. "frobnicate" with a project and a path is an unknown
  // operation, but without the path it is a missing argument, so the fields are required before
  // the op is recognised. "PNG" in the wrong case is refused for its format although other fields
  // are missing too. listScripts ignores a path and an extra field it does not use.
  const std::vector<std::pair<Json, Json>> cases = {
      {{{"op", "Select"}}, error("Missing argument")},
      {{{"op", "frobnicate"}, {"project", folder}, {"path", "project.json"}}, error("Unknown project operation")},
      {{{"op", "frobnicate"}, {"project", folder}}, error("Missing argument")},
      {{{"op", "read"}, {"project", folder}}, error("Missing argument")},
      {{{"op", "write"}, {"project", folder}, {"path", "a.json"}}, error("Missing argument")},
      {{{"op", "commit"}, {"project", folder}, {"path", "project.json"}}, error("Missing argument")},
      {{{"op", "release"}}, error("Missing argument")},
      {{{"op", "create"}}, error("Missing argument")},
      {{{"op", "create"}, {"project", "Walk"}}, error("Invalid project folder name")},
      {{{"op", "duplicate"}, {"project", "a.b.tvn"}}, error("Invalid project folder name")},
      {{{"op", "listScripts"}, {"project", folder}, {"path", "../../etc"}, {"extra", {1, 2}}}, ok({"scripts/main.ts"})},
      {{{"op", "export-still"}, {"path", "PNG"}}, error("Unsupported single-frame export format.")},
      {{{"op", "export-still"}, {"path", "png"}}, error("Missing argument")},
      {{{"op", "export-web-folder"}}, error("Missing argument")},
      {{{"op", "export-web-folder"}, {"project", "a-web"}}, error("Missing web folder files")},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(host.op(request), expected) << request;
  // None of these requests may open a chooser: a bad name or a missing field has to be found
  // before the user is asked for a folder.
  EXPECT_TRUE(host.shell().take_dialogs().empty());
}

TEST(ProjectOperation, DuplicateAsksForTheParentBeforeItWantsTheSource) {
  TempFolder temp;
  ProjectHost host;
  // Neither request carries a source. The cancelled one still answers ok(null), so the missing
  // field comes to light only once a parent has been chosen.
  host.shell().queue_dialog_answer(std::nullopt);
  EXPECT_EQ(host.op({{"op", "duplicate"}, {"project", "Copy.tvn"}}), ok(nullptr));
  host.shell().queue_dialog_answer(temp.path());
  EXPECT_EQ(host.op({{"op", "duplicate"}, {"project", "Copy.tvn"}}), error("Missing argument"));
  EXPECT_EQ(host.shell().take_dialogs().size(), 2u);
  EXPECT_FALSE(fs::exists(temp / "Copy.tvn"));
}

TEST(ProjectCreation, ANewFolderHoldsTheSkeletonAndNoManifest) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.create(temp.path());
  EXPECT_EQ(folder, temp / "Walk.tvn");
  auto first = host.shell().take_dialogs().back();
  EXPECT_EQ(first.title, "Choose parent folder for new .tvn project");
  EXPECT_EQ(first.accept_label, "_Select");
  EXPECT_EQ(first.default_path, std::nullopt) << "the shell starts in Documents or home";
  // The comparison is exact, so a new skeleton entry has to be added here as well. tree() sorts by
  // byte value and ends folders with a slash, which puts ".tavrin/" first. There is no
  // project.json: the fixture's two_layer_project adds it with a commit of its own.
  EXPECT_EQ(tree(folder), (std::vector<std::string>{
                              ".tavrin/", ".tavrin/autosaves/", ".tavrin/cache/", "assets/", "assets/audio/",
                              "assets/fonts/", "assets/images/", "assets/imported/", "assets/video/", "scenes/",
                              "scripts/", "scripts/main.ts", "settings/", "settings/export.json", "symbols/",
                              "timelines/", "vectors/"}));
  EXPECT_EQ(read_text(folder + "/scripts/main.ts"), "// TypeScript source preserved; runtime planned for M5.\n");
  EXPECT_EQ(read_text(folder + "/settings/export.json"), "{\"format\":\"html\"}\n");
  auto exists = [&](const std::string& path) { return host.op({{"op", "exists"}, {"project", folder}, {"path", path}}); };
  EXPECT_EQ(exists("project.json"), ok(false));
  EXPECT_EQ(exists("scripts/main.ts"), ok(true));
  // Exists answers true for a folder too, not just for a file.
  EXPECT_EQ(exists("scenes"), ok(true));

  // A name that exists already is the system's refusal, and the folder stays as it was.
  write_text(folder + "/scenes/keep.json", "1");
  host.shell().queue_dialog_answer(temp.path());
  EXPECT_EQ(host.op({{"op", "create"}, {"project", "Walk.tvn"}}), error("A file or folder with this name already exists. Choose another name."));
  EXPECT_EQ(read_text(folder + "/scenes/keep.json"), "1");
  // The next new project's chooser starts in the folder chosen last.
  EXPECT_EQ(host.shell().take_dialogs().back().default_path, temp.path());
}

TEST(ProjectReading, ReadsTextUpTo32MiBAndListsScripts) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.create(temp.path());
  auto read = [&](const std::string& path) { return host.op({{"op", "read"}, {"project", folder}, {"path", path}}); };
  // 33,554,432 is 32 * 1024 * 1024, so a file of exactly the limit is read and one byte more is
  // refused.
  write_text(folder + "/scenes/exact.json", std::string(33'554'432, 'a'));
  write_text(folder + "/scenes/over.json", std::string(33'554'433, 'a'));
  // The byte e9 announces a three-byte UTF-8 sequence, but the text ends there, so the read is
  // refused instead of returning altered text.
  write_text(folder + "/scenes/latin1.json", "caf\xe9");
  EXPECT_EQ(read("scenes/exact.json")["ok"].get<std::string>().size(), 33'554'432u);
  EXPECT_EQ(read("scenes/over.json"), error("JSON exceeds 32 MiB limit"));
  EXPECT_EQ(read("scenes/latin1.json"), error("stream did not contain valid UTF-8"));
  EXPECT_EQ(read("scenes"), error("A folder has this name where a file was expected."));
  EXPECT_EQ(read("scenes/none.json"), error("The file or folder no longer exists. It may have been moved, renamed or deleted."));

  write_text(folder + "/scripts/deep/er/x.ts", "");
  // The space, the upper-case extension and the dot folder each keep a file out of the list,
  // without making the whole listing fail.
  write_text(folder + "/scripts/a b.ts", "");
  write_text(folder + "/scripts/upper.TS", "");
  write_text(folder + "/scripts/.hidden/y.ts", "");
  fs::create_directories(temp / "outside");
  write_text(temp / "outside/z.ts", "");
  // z.ts has an acceptable name and is missing from the list only because the walk does not enter
  // linked folders.
  fs::create_directory_symlink(temp / "outside", folder + "/scripts/linked");
  EXPECT_EQ(host.op({{"op", "listScripts"}, {"project", folder}}), ok({"scripts/deep/er/x.ts", "scripts/main.ts"}));
  // A project without a scripts folder gives an empty list, not an error.
  fs::remove_all(folder + "/scripts");
  EXPECT_EQ(host.op({{"op", "listScripts"}, {"project", folder}}), ok(Json::array()));
}

TEST(ProjectWriting, NewFilesOnlyWithinTheFolderAndNeverOverExistingOnes) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.two_layer_project(temp.path());
  auto write = [&](const std::string& path, const std::string& content) {
    return host.op({{"op", "write"}, {"project", folder}, {"path", path}, {"content", content}});
  };
  EXPECT_EQ(write("scenes/s1-rev1.json", "replaced?"), error("A file or folder with this name already exists. Choose another name."));
  EXPECT_EQ(read_text(folder + "/scenes/s1-rev1.json"), "{\"frames\":48}");
  // Write has to make missing parent folders, both one from the skeleton that was deleted and
  // assets/bitmaps, which the skeleton does not contain.
  fs::remove_all(folder + "/scenes");
  EXPECT_EQ(write("scenes/s1-rev2.json", "{}"), ok(true));
  EXPECT_EQ(write("assets/bitmaps/b-1.png", "png"), ok(true));
  EXPECT_EQ(write("scenes/exact.json", std::string(33'554'432, 'x')), ok(true));
  EXPECT_EQ(write("scenes/over.json", std::string(33'554'433, 'x')), error("JSON exceeds 32 MiB limit"));
  // No temporary write file may remain, neither from the finished writes nor from the two refused
  // ones.
  for (const auto& file : tree(folder)) EXPECT_EQ(file.find(".tavrin-write-"), std::string::npos) << file;
}

// Hostile paths: each one refused, and nothing appears outside the project.
TEST(ProjectWriting, HostilePathsAreRefusedAndNothingLandsOutside) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.create(temp.path());
  fs::create_directories(temp / "outside");
  fs::create_directory_symlink(temp / "outside", folder + "/scenes/escape");
  // The target does not exist, so a plain existence check would find nothing here, while creating
  // the file through the link would make target.json outside.
  fs::create_symlink(temp / "outside/target.json", folder + "/scenes/dangling.json");
  // Most rows fail on the shape of the path alone; the two link rows look harmless as text and
  // need a look at the disk. The last name has 305 characters, beyond the usual limit of 255 for
  // one name, though the path as a whole is short enough.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"..", "Unsafe project-relative path"},
      {"../outside/x.json", "Unsafe project-relative path"},
      {"scenes/../../outside/x.json", "Unsafe project-relative path"},
      {temp / "outside/x.json", "Unsafe project-relative path"},
      {"scenes//x.json", "Unsafe project-relative path"},
      {"scenes\\..\\..\\x.json", "Unsafe project-relative path"},
      {"", "Unsafe project-relative path"},
      {"./x.json", "Unsafe project-relative path"},
      {"scenes/escape/x.json", "Symbolic links are not allowed"},
      {"scenes/dangling.json", "Symbolic links are not allowed"},
      {"scenes/" + std::string(300, 'a') + ".json", "The file name is too long. Choose a shorter name."},
  };
  // Write and commit must give the same refusal, since both can put a file on disk.
  for (const auto& [path, message] : cases) {
    EXPECT_EQ(host.op({{"op", "write"}, {"project", folder}, {"path", path}, {"content", "{}"}}), error(message)) << path;
    EXPECT_EQ(host.op({{"op", "commit"}, {"project", folder}, {"path", path}, {"content", "{}"}}), error(message)) << path;
  }
  EXPECT_EQ(tree(temp / "outside"), std::vector<std::string>{});
  // The walk does not descend into links, so "escape" counts as one entry in both trees and the
  // difference stays at two.
  EXPECT_EQ(tree(temp.path()).size(), tree(folder).size() + 2) << "only Walk.tvn/ and outside/ beside the project";
}

}  // namespace
}  // namespace tavrin::testing
