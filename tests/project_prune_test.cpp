// Pruning of superseded revisions: what stays after many saves, what is never
// touched, what stops a prune, and prunes killed part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <random>
#include <set>
#include <thread>

#include "driver_process.h"
#include "editor_saves.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;

// The revisions that part files on disk belong to.
std::set<std::string> revisions_on_disk(const std::string& folder) {
  // A part file is named by its prefix, a 36-character revision and ".json", hence the 41: "main-"
  // gives a length of 46, and in vectors, without a prefix, it is 41. The characters of the
  // revision itself are not checked.
  std::set<std::string> out;
  for (const auto& [sub, prefix] : {std::pair{"scenes", "main-"}, {"timelines", "main-"}, {"vectors", ""}}) {
    for (const auto& entry : fs::directory_iterator(fs::path(folder) / sub)) {
      std::string name = entry.path().filename();
      if (name.size() == std::string(prefix).size() + 41 && name.starts_with(prefix)) {
        out.insert(name.substr(std::string(prefix).size(), 36));
      }
    }
  }
  return out;
}

// Counts by name alone, so a link called "previous-..." is included.
int snapshot_count(const std::string& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder + "/.tavrin/autosaves")) {
    count += entry.path().filename().string().starts_with("previous-");
  }
  return count;
}

// The order of the members matters: folder is created through host inside temp, and saves needs
// folder. The lambda holds this object's address, so a PruneProject must stay where it was built.
struct PruneProject {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.create(temp.path());
  EditorSaves saves{[this](const Json& request) { return host.op(request); }, folder};
};

TEST(ProjectPrune, FiftySavesAndAutosavesKeepTheFolderBoundedAndEveryKeptManifestOpens) {
  PruneProject p;
  std::vector<std::string> written;
  for (int i = 0; i < 50; ++i) {
    // Every fifth is a save, the rest autosaves; the bitmap is swapped for another one at the 20th.
    written.push_back(p.saves.save(i % 5 != 4, {i < 20 ? "logo" : "badge"}));
    // Pruning after each save tests the steady state, in which a prune finds at most a little to
    // remove.
    ASSERT_EQ(p.saves.prune(), ok(nullptr)) << i;
    std::this_thread::sleep_for(20ms);  // saves at distinct file times, as an editor's are
  }
  // Kept: the two manifests (saves 48 and 49) and the ten newest previous ones (38 to 47).
  EXPECT_EQ(revisions_on_disk(p.folder), std::set<std::string>(written.begin() + 38, written.end()));
  EXPECT_EQ(snapshot_count(p.folder), 10);
  // Saves 0 to 19 used "logo" and the oldest kept one is 38, so no kept manifest refers to it any
  // more.
  EXPECT_FALSE(fs::exists(p.folder + "/assets/bitmaps/logo.json"));
  EXPECT_TRUE(fs::exists(p.folder + "/assets/bitmaps/badge.json"));
  // Ten previous manifests plus the two current ones.
  EXPECT_EQ(expect_every_manifest_loadable(p.folder), 12);
  // What the editor does not write is not touched: the starter files stay.
  EXPECT_EQ(read_text(p.folder + "/settings/export.json"), "{\"format\":\"html\"}\n");
  EXPECT_TRUE(fs::exists(p.folder + "/scripts/main.ts"));
  for (const auto& file : tree(p.folder)) {
    EXPECT_EQ(file.find(".lock"), std::string::npos) << file;
  }
}

TEST(ProjectPrune, HostileNamesAndLinksInThePartFoldersAreNeverRemovedOrFollowed) {
  PruneProject p;
  std::vector<std::string> written;
  // Fourteen saves without a prune leave superseded revisions, so the prunes below have real work
  // to do beside the planted files.
  for (int i = 0; i < 14; ++i) written.push_back(p.saves.save(true));
  const std::string outside = p.temp / "outside";
  write_text(outside + "/victim.json", "{\"mine\":true}");
  write_text(outside + "/fonts/stale.json", "{\"dataUrl\":\"x\"}");
  write_text(outside + "/vectors/" + platform::random_uuid() + ".json", "{}");
  auto uuid = [] { return platform::random_uuid(); };
  std::string upper = uuid();
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Near misses of the editor's names: upper-case digits, an added suffix, another prefix, the
  // wrong folder, a hidden file. "main-<uuid>.json/inside.json" makes a folder with the name of a
  // part file, because write_text creates the parents.
  const std::vector<std::string> planted_files = {
      "vectors/" + upper + ".json",
      "vectors/" + uuid() + ".json.bak",
      "vectors/notes.txt",
      "timelines/catalog-" + uuid() + ".json",
      "scenes/main-" + uuid() + ".json/inside.json",
      "symbols/main-" + uuid() + ".json",
      "assets/bitmaps/.hidden.json",
      "vectors/" + uuid() + ".tmp",
  };
  for (const auto& file : planted_files) write_text(p.folder + "/" + file, "{}");
  // These names match the editor's pattern exactly, so only the file type can keep the links from
  // being removed.
  const std::vector<std::string> links = {"vectors/" + uuid() + ".json", "scenes/main-" + uuid() + ".json",
                                          ".tavrin/autosaves/previous-" + uuid() + ".json"};
  fs::create_symlink(outside + "/victim.json", p.folder + "/" + links[0]);
  fs::create_directory_symlink(outside, p.folder + "/" + links[1]);
  fs::create_symlink(outside + "/victim.json", p.folder + "/" + links[2]);
  // A hard link is a regular file to a type check, unlike the links above; it is one more name for
  // victim.json.
  const std::string hard_link = "timelines/main-" + uuid() + ".json";
  fs::create_hard_link(outside + "/victim.json", p.folder + "/" + hard_link);
  // Here the part folder itself is the link, so listing it by path would lead to stale.json
  // outside.
  fs::remove_all(p.folder + "/assets/fonts");
  fs::create_directory_symlink(outside + "/fonts", p.folder + "/assets/fonts");
  // Old enough that their age would not spare them.
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& file : planted_files) fs::last_write_time(p.folder + "/" + file, old);
  // Giving victim.json an old time also ages its hard link in the project, since both names share
  // one file.
  for (const auto& entry : fs::recursive_directory_iterator(outside)) fs::last_write_time(entry.path(), old);
  const auto outside_before = tree(outside);

  // Two rounds, so that anything spared by the first prune also has to survive a second one.
  for (int i = 0; i < 2; ++i) {
    written.push_back(p.saves.save(true));
    ASSERT_EQ(p.saves.prune(), ok(nullptr));
  }
  for (const auto& file : planted_files) EXPECT_EQ(read_text(p.folder + "/" + file), "{}") << file;
  for (const auto& link : links) EXPECT_TRUE(fs::is_symlink(p.folder + "/" + link)) << link;
  EXPECT_TRUE(fs::is_symlink(p.folder + "/assets/fonts"));
  EXPECT_EQ(read_text(p.folder + "/" + hard_link), "{\"mine\":true}");
  EXPECT_EQ(tree(outside), outside_before);
  EXPECT_EQ(read_text(outside + "/victim.json"), "{\"mine\":true}");
  // The editor's own superseded revisions did go.
  EXPECT_EQ(revisions_on_disk(p.folder).count(written.front()), 0u);
  EXPECT_EQ(revisions_on_disk(p.folder).count(written.back()), 1u);
  EXPECT_EQ(snapshot_count(p.folder), 11) << "ten kept snapshots and the planted link";
}

TEST(ProjectPrune, AManifestThatCannotBeUnderstoodStopsThePruneBeforeAnyRemoval) {
  // A manifest cut off half-way, valid JSON of another format, and a link. The link leads to the
  // project's own manifest, so it is refused for being a link and not for its content.
  const std::vector<std::pair<std::function<void(const std::string&)>, std::string>> cases = {
      {[](const std::string& folder) { write_text(folder + "/project.json", "{\"format\":\"tavrin-directory\""); },
       "project.json is not a project manifest"},
      {[](const std::string& folder) { write_text(folder + "/project.json", "{\"format\":\"other\"}\n"); },
       "project.json is not a project manifest"},
      {[](const std::string& folder) {
         fs::remove(folder + "/.tavrin/autosaves/latest.json");
         fs::create_symlink(folder + "/project.json", folder + "/.tavrin/autosaves/latest.json");
       },
       "Symbolic links are not allowed"},
  };
  for (const auto& [spoil, message] : cases) {
    PruneProject p;
    // With fourteen saves an unspoiled prune would have something to remove, so an unchanged tree
    // shows that it stopped in time.
    for (int i = 0; i < 14; ++i) p.saves.save(i % 2 == 0);
    spoil(p.folder);
    // Taken after the spoiling, so the comparison covers the prune alone.
    auto before = tree(p.folder);
    EXPECT_EQ(p.saves.prune(), error(message));
    EXPECT_EQ(tree(p.folder), before) << message;
  }
}

TEST(ProjectPrune, PrunesKilledAtRandomMomentsLeaveEveryKeptManifestLoadable) {
  TempFolder temp;
  std::string folder;
  const std::string page = "tavrin://localhost/index.html";
  auto line = [&](const Json& request) {
    return Json{{"window", "main"}, {"url", page}, {"command", "project_operation"}, {"args", {{"request", request}}}};
  };
  // Optional, so that each process can be replaced. op looks the driver up at every call, which
  // lets the one EditorSaves carry on across restarts.
  std::optional<DriverProcess> driver;
  auto op = [&](const Json& request) { return driver->send(line(request)); };
  auto start_driver = [&] {
    // A new process has no selected folder, so it has to select the project again. In the first
    // start folder is still empty and the project is created instead.
    driver.emplace();
    ASSERT_EQ(driver->send({{"dialog", folder.empty() ? temp.path() : folder}}), ok(nullptr));
    Json answer = folder.empty() ? op({{"op", "create"}, {"project", "Walk.tvn"}}) : op({{"op", "select"}});
    ASSERT_TRUE(answer.contains("ok")) << answer;
    folder = answer["ok"];
  };
  start_driver();
  EditorSaves saves(op, folder);
  // The fixed seed repeats the sequence of random draws, though the measured span and the
  // scheduling still vary from run to run.
  std::mt19937 random(20261213);
  long prune_micros = std::numeric_limits<long>::max();
  int kills_inside = 0;
  for (int round = 0; round < 40; ++round) {
    if (round > 0) start_driver();
    for (int i = 0; i < 5; ++i) saves.save(i % 3 != 2);
    if (round < 2) {
      // Prunes left to finish give the span in which the kills land: the
      // shorter of two, so that one slowed by the machine's load does not
      // send the kills after most prunes have answered.
      auto started = std::chrono::steady_clock::now();
      ASSERT_EQ(saves.prune(), ok(nullptr));
      prune_micros = std::min(prune_micros, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count()));
      continue;
    }
    // Sends the request without waiting for the answer. The delay then runs up to one and a half
    // times the measured span: for a prune of 4000 microseconds the kill lands between 0 and 6000,
    // so some kills also come after the end.
    driver->write_line(line({{"op", "prune"}, {"project", folder}}));
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, prune_micros * 3 / 2)(random)));
    driver->kill_now();
    // No answer line means that the process died before it could report the prune as done.
    if (!driver->read_line()) ++kills_inside;
    driver.reset();
    ASSERT_GE(expect_every_manifest_loadable(folder), 2) << "round " << round;
    // A failed ASSERT inside start_driver leaves just that lambda, so the test has to stop here by
    // itself.
    if (HasFailure()) return;
  }
  // A full prune after the kills must reach the usual bounds again: whatever the killed ones left
  // half done may not block it or stay behind as extra snapshots.
  start_driver();
  EXPECT_EQ(saves.prune(), ok(nullptr));
  EXPECT_EQ(expect_every_manifest_loadable(folder), 12);
  EXPECT_EQ(snapshot_count(folder), 10);
  EXPECT_GT(kills_inside, 5) << "the kills should land while pruning";
  RecordProperty("kills_while_pruning", kills_inside);
}

}  // namespace
}  // namespace tavrin::testing
