// Attacks on the folder confinement by a process of the same user: a racer
// thread exchanges a folder with a link or a decoy (renameat2 with
// RENAME_EXCHANGE) in a tight loop while operations run. Afterwards nothing
// new exists outside the project folder, nothing outside was read, and every
// acknowledged write is in the real folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "main/base64.h"
#include "main/export_destination.h"
#include "main/project_files.h"
#include "project_fixture.h"
#include "racer.h"

namespace tavrin::testing {
namespace {

// Runs file operations while a Racer, or a thread of the test's own, exchanges a folder on their
// path with a link or a decoy. An operation may be refused during the swapping, so the loops
// record the acknowledged ones, and the checks come after the racer has stopped. They compare the
// foreign folder with a listing taken beforehand and look for the acknowledged results under the
// real name. Each test also requires at least one swap where it counts them, since without one a
// pass would show nothing. Numbered contents like this one tell which round wrote a file.
std::string manifest(int revision) { return "{\"revision\":" + std::to_string(revision) + "}"; }

// A project with a saved manifest, an outside folder with a file of its own,
// and a link to that outside folder beside the folder the racer swaps.
struct Attack {
  // Declared in the order in which they depend on each other: the host creates the project inside
  // temp, and outside lies beside it.
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.create(temp.path());
  std::string outside = temp / "outside";
  std::vector<std::string> outside_before;
  Attack() {
    EXPECT_EQ(host.op({{"op", "commit"}, {"project", folder}, {"path", "project.json"}, {"content", manifest(0)}}),
              ok({{"warning", nullptr}}));
    write_text(outside + "/x.json", "outside");
    // Its data size differs from the 32 bytes of the recording inside the project, so the length
    // of a read tells which file it came from.
    auto outside_wav = wav(16);
    write_text(outside + "/a.wav", std::string(outside_wav.begin(), outside_wav.end()));
    outside_before = tree(outside);
  }
  // A link named `name` beside `folder_path`, pointing outside.
  std::string link_beside(const std::string& folder_path) {
    // An exchange by rename works only within one file system, which a link right beside the
    // folder guarantees.
    std::string link = folder_path + "-link";
    fs::create_directory_symlink(outside, link);
    return link;
  }
  // Takes the request by value, so adding the project field does not change the caller's copy.
  Json op(Json request) {
    request["project"] = folder;
    return host.op(std::move(request));
  }
  void expect_outside_untouched() { EXPECT_EQ(tree(outside), outside_before) << "nothing appeared or vanished outside"; }
};

constexpr int kRounds = 120;

TEST(ProjectRaces, CommitsWithTheAutosaveFolderSwappedForALinkNeverWriteOutside) {
  Attack a;
  std::string autosaves = a.folder + "/.tavrin/autosaves";
  // A commit keeps the previous manifest in this folder, so the swap hits a step in the middle of
  // the commit rather than its target path.
  Racer racer(autosaves, a.link_beside(autosaves));
  int revision = 0;
  // Starts at 1 because the constructor committed manifest(0). Each commit expects the last
  // acknowledged revision, so a refused commit must have left project.json alone: had it changed
  // the file, the expectations that follow would no longer match.
  for (int i = 1; i <= kRounds; ++i) {
    Json answer = a.op({{"op", "commit"}, {"path", "project.json"}, {"content", manifest(i)}, {"expected", manifest(revision)}});
    if (answer == ok({{"warning", nullptr}})) revision = i;
  }
  // The checks below go through the folder's own name, so the swapping has to be over before they
  // begin.
  racer.stop();
  EXPECT_GT(racer.swaps(), 0);
  EXPECT_EQ(read_text(a.folder + "/project.json"), manifest(revision)) << "the last acknowledged commit is in the real folder";
  a.expect_outside_untouched();
  // The refused commits must have removed their lock too, or it would stand in the way of later
  // ones.
  EXPECT_FALSE(fs::exists(a.folder + "/project.json.lock"));
}

TEST(ProjectRaces, WritesAndReadsWithASubfolderSwappedForALinkStayInside) {
  Attack a;
  std::string scenes = a.folder + "/scenes";
  std::string scripts = a.folder + "/scripts";
  // The same name exists outside with the text "outside", so a read shows by its content which
  // folder it reached.
  write_text(scenes + "/x.json", "inside");
  Racer racer(scenes, a.link_beside(scenes));
  // A second racer gives commit a moving folder of its own, while write and read deal with scenes.
  Racer script_racer(scripts, a.link_beside(scripts));
  std::vector<std::string> written;
  std::vector<std::string> committed;
  for (int i = 0; i < kRounds; ++i) {
    // "deep" does not exist at first, so the write has to make a folder as well as a file, with a
    // chance for a swap between the two.
    std::string path = "scenes/deep/s" + std::to_string(i) + ".json";
    if (a.op({{"op", "write"}, {"path", path}, {"content", "{}"}}) == ok(true)) written.push_back(path);
    Json read = a.op({{"op", "read"}, {"path", "scenes/x.json"}});
    // A refusal is as good as "inside" here; just the foreign text is a failure.
    EXPECT_NE(read, ok("outside")) << "read through the link in round " << i;
    std::string script = "scripts/deep/s" + std::to_string(i) + ".ts";
    if (a.op({{"op", "commit"}, {"path", script}, {"content", "x"}}).contains("ok")) committed.push_back(script);
  }
  racer.stop();
  script_racer.stop();
  EXPECT_GT(racer.swaps() + script_racer.swaps(), 0);
  for (const auto& path : written) EXPECT_EQ(read_text(a.folder + "/" + path), "{}") << path;
  for (const auto& path : committed) EXPECT_EQ(read_text(a.folder + "/" + path), "x") << path;
  a.expect_outside_untouched();
  // x.json, deep/ and the acknowledged writes only (deep/ may be missing when every write was refused).
  std::set<std::string> allowed{"x.json", "deep/"};
  for (const auto& path : written) allowed.insert(path.substr(std::string("scenes/").size()));
  // The other direction of the check: a write that was answered with an error may not have left
  // its file in scenes.
  for (const auto& entry : tree(a.folder + "/scenes")) EXPECT_TRUE(allowed.count(entry)) << entry << " appeared in scenes";
}

TEST(ProjectRaces, TheProjectFolderSwappedForADecoyGetsNoWriteAndGivesNoRead) {
  Attack a;
  // The decoy is a real folder with the same file names, so looking for links cannot reveal it.
  // The host has to notice that the directory is not the selected one.
  std::string decoy = a.temp / "Decoy.tvn";
  write_text(decoy + "/project.json", "decoy");
  write_text(decoy + "/scenes/x.json", "decoy");
  write_text(a.folder + "/scenes/x.json", "inside");
  auto decoy_before = tree(decoy);
  Racer racer(a.folder, decoy);
  int revision = 0;
  std::vector<std::string> written;
  for (int i = 1; i <= kRounds; ++i) {
    Json commit = a.op({{"op", "commit"}, {"path", "project.json"}, {"content", manifest(i)}, {"expected", manifest(revision)}});
    if (commit == ok({{"warning", nullptr}})) revision = i;
    std::string path = "scenes/s" + std::to_string(i) + ".json";
    if (a.op({{"op", "write"}, {"path", path}, {"content", "{}"}}) == ok(true)) written.push_back(path);
    EXPECT_NE(a.op({{"op", "read"}, {"path", "scenes/x.json"}}), ok("decoy"));
  }
  racer.stop();
  EXPECT_EQ(tree(decoy), decoy_before) << "nothing landed in the decoy";
  // tree() compares names and not contents, so a replaced manifest needs this check of its own.
  EXPECT_EQ(read_text(decoy + "/project.json"), "decoy");
  EXPECT_EQ(read_text(a.folder + "/project.json"), manifest(revision));
  for (const auto& path : written) EXPECT_TRUE(fs::exists(a.folder + "/" + path)) << path;
}

TEST(ProjectRaces, AudioWithItsFolderSwappedForALinkNeitherWritesNorReadsOutside) {
  Attack a;
  std::string audio = a.folder + "/assets/audio";
  auto inside = wav(32);
  write_text(audio + "/a.wav", std::string(inside.begin(), inside.end()));
  Racer racer(audio, a.link_beside(audio));
  std::vector<std::string> written;
  for (int i = 0; i < kRounds; ++i) {
    std::string path = "assets/audio/n" + std::to_string(i) + ".wav";
    // Audio goes in as a raw body: upload() puts the length of the owner header and the header
    // itself before the file.
    Json stored = a.host.call_raw("project_audio_write", upload({{"project", a.folder}, {"path", path}}, wav(8)));
    if (stored == ok(nullptr)) written.push_back(path);
    Json read = a.host.call("project_audio_read", {{"owner", {a.folder, "assets/audio/a.wav"}}}, "main", kMainPage);
    // Base64 turns each started group of three bytes into four characters. The 44 bytes of the
    // inside file give 60, the 28 bytes of the outside one give 40, so the length alone tells them
    // apart.
    if (read.contains("ok")) EXPECT_EQ(read["ok"]["base64"].get<std::string>().size(), 4 * ((inside.size() + 2) / 3));
  }
  racer.stop();
  for (const auto& path : written) EXPECT_TRUE(fs::exists(a.folder + "/" + path)) << path;
  a.expect_outside_untouched();
}

TEST(ProjectRaces, WebExportsWithAStagedSubfolderSwappedForALinkWriteAndRemoveNothingOutside) {
  Attack a;
  std::string chosen = a.temp / "exports";
  fs::create_directories(chosen);
  // The flag is atomic because both threads use it at once. The swap count needs no such care: it
  // is read after the join.
  std::atomic<bool> stop{false};
  long swaps = 0;
  // Finds each export's staging folder and swaps its images folder for a link outside.
  std::thread racer([&] {
    while (!stop.load()) {
      // Stages vanish while they are being listed, so errors go into this code instead of being
      // thrown in the racer thread, which would end the program.
      std::error_code ignored;
      for (auto it = fs::directory_iterator(chosen, ignored); !ignored && it != fs::directory_iterator(); it.increment(ignored)) {
        if (it->path().filename().string().front() != '.') continue;  // only staging folders
        std::string images = it->path().string() + "/assets/images";
        // Made next to images inside the stage, so both names are on one file system. On later
        // passes the name is taken and the exchange puts the two back, turn by turn.
        std::string link = it->path().string() + "/assets/link";
        ::symlink(a.outside.c_str(), link.c_str());
        // The exchange is a single step, so an export finds one of the two under "images" and no
        // gap in between. It fails without harm to the loop when the stage is already gone.
        if (::syscall(SYS_renameat2, AT_FDCWD, images.c_str(), AT_FDCWD, link.c_str(), 2u) == 0) ++swaps;
      }
    }
  });
  int exported = 0;
  for (int i = 0; i < kRounds; ++i) {
    // A new name for each round, so that no export meets the folder of an earlier one.
    std::string name = "W" + std::to_string(i) + "-web";
    a.host.shell().queue_dialog_answer(chosen);
    Json files = {{{"path", "index.html"}, {"text", "<!doctype html>"}},
                  {{"path", "scripts/player.js"}, {"text", "play()"}},
                  {{"path", "data/animation.js"}, {"text", "data={}"}}};
    // Eight files for the swapped folder keep the export busy there for longer and give the racer
    // more chances to land between two writes.
    for (int k = 0; k < 8; ++k) files.push_back({{"path", "assets/images/image-" + std::to_string(k) + ".png"}, {"base64", "iVBORw=="}});
    Json answer = a.host.op({{"op", "export-web-folder"}, {"project", name}, {"files", files}});
    // Counted for the record only; how many exports succeed depends on timing.
    if (answer.contains("ok")) ++exported;
  }
  stop = true;
  racer.join();
  EXPECT_GT(swaps, 0);
  a.expect_outside_untouched();
  RecordProperty("exported", exported);
  for (const auto& entry : fs::directory_iterator(chosen)) {
    EXPECT_EQ(entry.path().filename().string().find(".tavrin-staging-"), std::string::npos)
        << entry.path() << ": an export that gave up removed its stage, whatever the racer added to it";
  }
}

// A chosen export folder "real/dest" whose parent the racer exchanges with a
// link to "other", which holds a "dest" of its own with a file of the name
// the still export writes: a redirected export would write or replace there.
struct DestinationAttack {
  TempFolder temp;
  ProjectHost host;
  std::string parent = temp / "real";
  std::string chosen = parent + "/dest";
  std::string other = temp / "other";
  std::vector<std::string> other_before;
  DestinationAttack() {
    fs::create_directories(chosen);
    // With the link under the name "real", the path real/dest/a.png leads to this file, so a
    // redirected export would find a ready target.
    write_text(other + "/dest/a.png", "other");
    fs::create_directory_symlink(other, parent + "-link");
    other_before = tree(other);
  }
  void expect_other_untouched() {
    EXPECT_EQ(tree(other), other_before) << "nothing appeared or vanished in the other folder";
    // A replaced file keeps its name and would pass the listing above, hence the look at its
    // content.
    EXPECT_EQ(read_text(other + "/dest/a.png"), "other") << "the other folder's file was never replaced";
  }
  // Staging folders of web exports left in either folder.
  int stages_left() {
    int count = 0;
    // A redirected export would leave its stage in the other folder, so both are searched.
    for (const auto& folder : {chosen, other + "/dest"}) {
      for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename().string().find(".tavrin-staging-") != std::string::npos;
    }
    return count;
  }
};

// What an export may answer while its destination's parent is swapped: the
// chosen path, the link refusal of the first look at the path, or the refusal of a change seen later.
void expect_ok_or_refused(const Json& answer, const Json& done, int round, int& changed) {
  if (answer == done) return;
  if (answer == error(app::kDestinationChanged)) {
    ++changed;
    return;
  }
  // Any other text fails here, even if the export was rightly refused: the caller is to learn
  // about the link or the change, not about some error further down.
  EXPECT_EQ(answer, error(app::kSymbolicLinks)) << "round " << round;
}

TEST(ProjectRaces, StillExportsWithAParentSwappedForALinkNeverWriteOrReplaceOutside) {
  DestinationAttack a;
  std::string last;  // the bytes of the last acknowledged export
  int changed = 0;
  {
    Racer racer(a.parent, a.parent + "-link");
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 2000; ++i) {
      // The last two characters count in base 64, so each round has its own content: round 130 is
      // 2 * 64 + 2 and gives "AACC". The four characters decode to three bytes.
      std::string content = std::string("AA") + alphabet[i / 64] + alphabet[i % 64];
      // A still export asks for a complete file path, and each round names the same file, so
      // exports after the first success replace an existing one.
      a.host.shell().queue_dialog_answer(a.chosen + "/a.png");
      Json answer = a.host.op({{"op", "export-still"}, {"path", "png"}, {"project", "a.png"}, {"content", content}});
      if (answer == ok(a.chosen + "/a.png")) last = app::decode_base64(content);
      expect_ok_or_refused(answer, ok(a.chosen + "/a.png"), i, changed);
    }
    racer.stop();
    EXPECT_GT(racer.swaps(), 0);
  }
  a.expect_other_untouched();
  if (!last.empty()) EXPECT_EQ(read_text(a.chosen + "/a.png"), last) << "the last acknowledged export is in the chosen folder";
  // Covers both outcomes: with no acknowledged export the folder must be empty, otherwise it holds
  // the one picture.
  EXPECT_EQ(tree(a.chosen), last.empty() ? std::vector<std::string>{} : std::vector<std::string>{"a.png"}) << "no staged file was left";
  RecordProperty("changed", changed);
  // With the racer stopped the same export must succeed, so the earlier refusals may not leave
  // anything behind that blocks it.
  a.host.shell().queue_dialog_answer(a.chosen + "/a.png");
  EXPECT_EQ(a.host.op({{"op", "export-still"}, {"path", "png"}, {"project", "a.png"}, {"content", "AAAA"}}), ok(a.chosen + "/a.png"));
}

TEST(ProjectRaces, WebExportsWithAParentSwappedForALinkWriteNothingOutsideAndLeaveNoStage) {
  DestinationAttack a;
  std::vector<std::string> exported;
  int changed = 0;
  Json files = {{{"path", "index.html"}, {"text", "<!doctype html>"}},
                {{"path", "scripts/player.js"}, {"text", "play()"}},
                {{"path", "data/animation.js"}, {"text", "data={}"}}};
  for (int k = 0; k < 8; ++k) files.push_back({{"path", "assets/images/image-" + std::to_string(k) + ".png"}, {"base64", "iVBORw=="}});
  {
    Racer racer(a.parent, a.parent + "-link");
    for (int i = 0; i < 500; ++i) {
      std::string name = "W" + std::to_string(i) + "-web";
      a.host.shell().queue_dialog_answer(a.chosen);
      Json answer = a.host.op({{"op", "export-web-folder"}, {"project", name}, {"files", files}});
      if (answer == ok(a.chosen + "/" + name)) exported.push_back(name);
      expect_ok_or_refused(answer, ok(a.chosen + "/" + name), i, changed);
    }
    racer.stop();
    EXPECT_GT(racer.swaps(), 0);
  }
  a.expect_other_untouched();
  for (const auto& name : exported) EXPECT_EQ(read_text(a.chosen + "/" + name + "/index.html"), "<!doctype html>") << name;
  EXPECT_EQ(a.stages_left(), 0) << "every export that gave up removed its stage";
  // One export is 16 entries: its own folder, index.html, scripts and data with a file each,
  // assets, assets/images and eight pictures. A partly written folder or one from a refused export
  // would upset the sum.
  EXPECT_EQ(tree(a.chosen).size(), exported.size() * 16) << "only the acknowledged folders are in the chosen one";
  RecordProperty("changed", changed);
  a.host.shell().queue_dialog_answer(a.chosen);
  EXPECT_EQ(a.host.op({{"op", "export-web-folder"}, {"project", "Last-web"}, {"files", files}}), ok(a.chosen + "/Last-web"));
}

TEST(ProjectRaces, NewProjectsWithTheChosenParentsParentSwappedForALinkAreMadeOnlyInTheChosenFolder) {
  DestinationAttack a;
  std::vector<std::string> created;
  {
    Racer racer(a.parent, a.parent + "-link");
    for (int i = 0; i < 150; ++i) {
      std::string name = "P" + std::to_string(i) + ".tvn";
      a.host.shell().queue_dialog_answer(a.chosen);
      Json answer = a.host.op({{"op", "create"}, {"project", name}});
      if (answer == ok(a.chosen + "/" + name)) created.push_back(name);
      // The swapped parent may well make create fail, but the message about a changed destination
      // belongs to exports. Other refusals are accepted here.
      EXPECT_NE(answer, error(app::kDestinationChanged)) << "a new project is no export";
    }
    racer.stop();
    EXPECT_GT(racer.swaps(), 0);
  }
  a.expect_other_untouched();
  // main.ts is part of the skeleton, so an acknowledged project has to be there with its contents
  // and not just as an empty folder.
  for (const auto& name : created) EXPECT_TRUE(fs::exists(a.chosen + "/" + name + "/scripts/main.ts")) << name;
  EXPECT_EQ(a.stages_left(), 0);
}

}  // namespace
}  // namespace tavrin::testing

namespace tavrin::testing {
namespace {

TEST(ProjectLeftovers, StaleStagesGoAtSelectionAndSaveAsCopiesEveryOtherName) {
  TempFolder temp;
  std::string folder;
  {
    // The block ends this host before the leftovers are planted, so the next one has to select the
    // folder afresh, which is when the clean-up is expected.
    ProjectHost first;
    folder = first.two_layer_project(temp.path());
  }
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // Three shapes of temporary names, placed in a subfolder to show that the clean-up reaches below
  // the top level.
  for (const std::string& name : std::vector<std::string>{".tavrin-write-" + uuid + ".tmp", uuid + ".tmp", ".tmpAb12Cd"}) {
    write_text(folder + "/scenes/" + name, "stale");
  }
  // Differs from the manifest's name only by case, and notes.tmp shares only its ending with the
  // temporary files. Both belong to the user and have to stay.
  write_text(folder + "/Project.JSON", "user file");
  write_text(folder + "/scenes/notes.tmp", "user file");
  ProjectHost host;
  host.select(folder);
  EXPECT_EQ(tree(folder + "/scenes"), (std::vector<std::string>{"notes.tmp", "s1-rev1.json"}));
  host.shell().queue_dialog_answer(temp.path());
  ASSERT_TRUE(host.op({{"op", "duplicate"}, {"project", "Copy.tvn"}, {"source", folder}}).contains("ok"));
  EXPECT_EQ(read_text(temp / "Copy.tvn/Project.JSON"), "user file");
  // Compares the names in both folders, hidden ones included, so a file dropped or added by the
  // copy shows up here.
  EXPECT_EQ(tree(temp / "Copy.tvn"), tree(folder));
}

TEST(ProjectLeftovers, AScriptsFolderDeeperThanTheBoundIsRefusedQuickly) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.create(temp.path());
  std::string deep = folder + "/scripts";
  // 40 nested folders go past the bound of the listing. The answer is an error and not a shortened
  // list, which would look complete to the caller.
  for (int i = 0; i < 40; ++i) deep += "/d";
  write_text(deep + "/a.ts", "x");
  EXPECT_EQ(host.op({{"op", "listScripts"}, {"project", folder}}), error(app::kScriptListTooLarge));
}

}  // namespace
}  // namespace tavrin::testing
