// Save As and web exports that are killed half way, and project writes on a
// full disk: the destination name shows a complete copy or nothing, the next
// attempt succeeds, and a failed write leaves no snapshot or staged file.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "driver_process.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {


// Entries of `parent` that are staging folders of `name`.
int staging_folders_of(const std::string& parent, const std::string& name) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(parent)) {
    // rfind with a start position of 0 can match at index 0 alone, so this is a prefix test:
    // ".Copy.tvn.tavrin-staging-7" counts for "Copy.tvn", a name that merely contains that text
    // further in does not.
    if (entry.path().filename().string().rfind("." + name + ".tavrin-staging-", 0) == 0) ++count;
  }
  return count;
}

// Names in `parent` other than staging folders.
std::vector<std::string> visible_names(const std::string& parent) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(parent)) {
    std::string name = entry.path().filename().string();
    // Other names that begin with a dot stay in the list, so an unexpected hidden leftover makes
    // the callers' comparisons fail.
    if (name.find(".tavrin-staging-") == std::string::npos) names.push_back(name);
  }
  // directory_iterator gives no fixed order. The callers compare with literal lists, so the names
  // are put in byte order, where capitals come before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `start` (which writes one request) in a fresh driver and kills the
// driver at a random moment within `span_micros`; answers whether the driver
// answered before it died.
template <typename Start>
bool kill_during(Start start, long span_micros, std::mt19937& random) {
  DriverProcess driver;
  // `start` must leave its last request unanswered: had it waited for that answer, the work would
  // be over before the sleep began.
  start(driver);
  ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, span_micros)(random)));
  driver.kill_now();
  // The pipe is read after the kill, so an answer written just before the death still counts; no
  // value means that the driver died without answering.
  return driver.read_line().has_value();
}

long micros_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// Adds `count` asset files of `size` bytes so that a copy takes a while.
void add_assets(const std::string& folder, int count, std::size_t size) {
  for (int i = 0; i < count; ++i) {
    // The fill letter follows the index, so image-0 is all "a" and image-1 all "b"; the letters
    // start over after 26 files.
    write_text(folder + "/assets/images/image-" + std::to_string(i) + ".png", std::string(size, static_cast<char>('a' + i % 26)));
  }
}

// A timed, undisturbed Save As sets the window for the kills. Then 24 rounds kill a copy at a
// random point, check what the destination shows and repeat the same Save As in a new driver.
// Finished copies are removed within the round, so the next one starts without the name.
TEST(ProjectKills, SaveAsKilledHalfWayShowsNoHalfCopyAndTheNextSaveAsSucceeds) {
  TempFolder temp;
  fs::create_directory(temp / "saves");
  std::string source;
  {
    DriverProcess setup;
    setup.send({{"dialog", temp.path()}});
    source = setup.send(op_line({{"op", "create"}, {"project", "Walk.tvn"}}))["ok"];
    ASSERT_EQ(setup.send(op_line({{"op", "commit"}, {"project", source}, {"path", "project.json"}, {"content", kTwoLayerManifest}})),
              ok({{"warning", nullptr}}));
  }
  // 60 files of 16 KiB make 960 KiB to copy, which widens the time in which a kill can land half
  // way.
  add_assets(source, 60, 16 * 1024);
  const auto source_tree = tree(source);
  auto start_save_as = [&](DriverProcess& driver) {
    // Each driver is a new process, so the source is picked again through a dialog answer and
    // "select" before "duplicate" names it.
    ASSERT_EQ(driver.send({{"dialog", source}}), ok(nullptr));
    ASSERT_EQ(driver.send(op_line({{"op", "select"}})), ok(source));
    driver.send({{"dialog", temp / "saves"}});
    // write_line sends the request without waiting for the answer, which lets kill_during strike
    // while the copy runs and leaves the answer for the caller to read.
    driver.write_line(op_line({{"op", "duplicate"}, {"project", "Copy.tvn"}, {"source", source}}));
  };
  // One Save As left to finish gives the span in which the kills land.
  long span = 0;
  {
    DriverProcess driver;
    auto start = std::chrono::steady_clock::now();
    start_save_as(driver);
    ASSERT_EQ(driver.read_line(), ok(temp / "saves/Copy.tvn"));
    // The clock started before the dialog and select steps, while kill_during sleeps after them.
    // The span is therefore somewhat longer than the copy itself, and late kills can fall after it
    // has finished.
    span = micros_since(start);
    // The timed copy must go, or the first round would find the name already there and take it for
    // the work of the killed driver.
    fs::remove_all(temp / "saves/Copy.tvn");
  }
  // A fixed seed repeats the same delays for the same span; where a kill lands still depends on
  // the timing of the machine.
  std::mt19937 random(20261213);
  int halfway = 0;
  for (int round = 0; round < 24; ++round) {
    bool answered = kill_during(start_save_as, span, random);
    std::vector<std::string> names = visible_names(temp / "saves");
    if (names.empty()) {
      // An answer promises a finished copy, so an answer without the name is a failure. The
      // reverse is allowed: a kill between the appearance of the copy and the answer leaves a
      // complete copy and no answer.
      EXPECT_FALSE(answered) << "round " << round;
    } else {
      ASSERT_EQ(names, std::vector<std::string>{"Copy.tvn"}) << "round " << round;
      ASSERT_EQ(tree(temp / "saves/Copy.tvn"), source_tree) << "a half copy under the name in round " << round;
      fs::remove_all(temp / "saves/Copy.tvn");
    }
    // A staging folder that outlives the driver shows that the kill came during the copy. It has
    // to be counted before the next Save As, which clears it.
    if (staging_folders_of(temp / "saves", "Copy.tvn") > 0) ++halfway;
    // The next Save As to the same name succeeds and clears what the killed one left.
    DriverProcess next;
    start_save_as(next);
    ASSERT_EQ(next.read_line(), ok(temp / "saves/Copy.tvn")) << "round " << round;
    ASSERT_EQ(tree(temp / "saves/Copy.tvn"), source_tree);
    ASSERT_EQ(staging_folders_of(temp / "saves", "Copy.tvn"), 0);
    fs::remove_all(temp / "saves/Copy.tvn");
  }
  // Without this check, 24 kills that all came too early or too late would pass although no copy
  // was interrupted.
  EXPECT_GT(halfway, 0) << "no kill landed while the copy was being made";
  EXPECT_EQ(tree(source), source_tree);
  RecordProperty("killed-half-way", halfway);
}

Json many_web_files(int images, std::size_t image_bytes) {
  Json files = {{{"path", "index.html"}, {"text", "<!doctype html>"}},
                {{"path", "scripts/player.js"}, {"text", "play()"}},
                {{"path", "data/animation.js"}, {"text", "data={}"}}};
  // Base64 of a run of "AAA" bytes is a run of "QUFB".
  std::string base64;
  // Three bytes become four characters, and the division rounds down: 16384 / 3 is 5461 groups, so
  // 21844 characters that decode to 16383 bytes. Whole groups need no "=" padding.
  for (std::size_t i = 0; i < image_bytes / 3; ++i) base64 += "QUFB";
  for (int i = 1; i <= images; ++i) {
    files.push_back({{"path", "assets/images/image-" + std::to_string(i) + ".png"}, {"base64", base64}});
  }
  return files;
}

TEST(ProjectKills, WebExportKilledHalfWayShowsNoHalfFolderAndTheNextExportSucceeds) {
  TempFolder temp;
  // The request holds about 1.3 million characters of Base64. It is built once, outside the timed
  // part, so the span covers sending and exporting but not the building of the JSON.
  const std::string request = op_line({{"op", "export-web-folder"}, {"project", "Walk-web"}, {"files", many_web_files(60, 16 * 1024)}}).dump();
  auto start_export = [&](DriverProcess& driver) {
    driver.send({{"dialog", temp.path()}});
    // write_text gets the line as it stands, so the newline that ends the request is added here.
    driver.write_text(request + "\n");
  };
  long span = 0;
  std::vector<std::string> complete;
  {
    DriverProcess driver;
    auto start = std::chrono::steady_clock::now();
    start_export(driver);
    ASSERT_EQ(driver.read_line(), ok(temp / "Walk-web"));
    span = micros_since(start);
    // An export has no source folder to compare with, so the tree of this undisturbed one is the
    // yardstick for the rounds.
    complete = tree(temp / "Walk-web");
    // The tree lists folders too: scripts, data, assets and assets/images are the 4, then come the
    // 3 fixed files and the 60 images, 67 in all.
    ASSERT_EQ(complete.size(), 4u + 3u + 60u);
    fs::remove_all(temp / "Walk-web");
  }
  std::mt19937 random(20261214);
  int halfway = 0;
  for (int round = 0; round < 24; ++round) {
    bool answered = kill_during(start_export, span, random);
    std::vector<std::string> names = visible_names(temp.path());
    if (names.empty()) {
      EXPECT_FALSE(answered) << "round " << round;
    } else {
      ASSERT_EQ(names, std::vector<std::string>{"Walk-web"}) << "round " << round;
      ASSERT_EQ(tree(temp / "Walk-web"), complete) << "a half export under the name in round " << round;
      fs::remove_all(temp / "Walk-web");
    }
    if (staging_folders_of(temp.path(), "Walk-web") > 0) ++halfway;
    DriverProcess next;
    start_export(next);
    ASSERT_EQ(next.read_line(), ok(temp / "Walk-web")) << "round " << round;
    ASSERT_EQ(tree(temp / "Walk-web"), complete);
    ASSERT_EQ(staging_folders_of(temp.path(), "Walk-web"), 0);
    fs::remove_all(temp / "Walk-web");
  }
  EXPECT_GT(halfway, 0) << "no kill landed while the export was being written";
  RecordProperty("killed-half-way", halfway);
}

// A small tmpfs of its own, visible only to this test process and the
// processes it starts, gone when the process ends.
class SmallDisk {
 public:
  // The constructor does not throw when the system refuses a step. It keeps the reason and leaves
  // mounted_ false, so callers must ask mounted() before they use the disk.
  explicit SmallDisk(std::size_t bytes) {
    // CLONE_NEWNS gives the process its own copy of the mount table. This needs CAP_SYS_ADMIN, so
    // a run by an ordinary user usually ends here.
    if (::unshare(CLONE_NEWNS) != 0) {
      reason_ = std::string("no private mount namespace: ") + std::strerror(errno);
      return;
    }
    // The new namespace can inherit shared mounts, whose changes travel back to the old one.
    // Making them private from the root down keeps the tmpfs from showing up outside, so this must
    // come before the mount below.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason_ = std::string("mounts cannot be made private: ") + std::strerror(errno);
      return;
    }
    std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      reason_ = std::string("a tmpfs cannot be mounted: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    // This body runs before folder_ is destroyed, so the mount is gone when the folder's own
    // cleanup starts. MNT_DETACH unhooks it even if a file on it is still open, where a plain
    // unmount would fail with EBUSY.
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& path() const { return folder_.path(); }
  std::string operator/(const std::string& name) const { return folder_ / name; }
  std::uint64_t free_bytes() const {
    struct statvfs info {};
    ::statvfs(path().c_str(), &info);
    // f_bavail counts blocks of f_frsize bytes; the cast comes before the multiplication so that
    // the product is formed in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }
  // Fills the disk with a filler file until at most `leave` bytes are free.
  void fill_leaving(std::uint64_t leave) {
    std::ofstream filler(path() + "/filler", std::ios::binary | std::ios::app);
    // The loop flushes after each 4 KiB block, since bytes in the stream's buffer would not yet
    // show in free_bytes(). It can end below `leave`, by less than one block. A failed write ends
    // it as well.
    const std::string block(4096, 'f');
    while (free_bytes() > leave && filler.write(block.data(), block.size())) filler.flush();
  }

 private:
  TempFolder folder_;
  bool mounted_ = false;
  std::string reason_;
};

bool mentions_full_disk(const Json& answer) {
  // contains() comes first because a const Json must not be indexed with a key it lacks; an answer
  // without an error gives false.
  return answer.contains("error") && answer["error"].get<std::string>().find("The disk is full. Free some space, then try again.") != std::string::npos;
}

TEST(ProjectFullDisk, FailedWritesLeaveNoSnapshotOrStagedFileAndRetriesDoNotFillTheDisk) {
  SmallDisk disk(2 * 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "This test needs a small tmpfs of its own; " << disk.reason();
  ProjectHost host;
  std::string folder = host.two_layer_project(disk.path());
  const std::string saved = R"({"schema":3,"name":"Walk","pad":")" + std::string(200 * 1024, 'p') + R"("})";
  ASSERT_EQ(host.op({{"op", "commit"}, {"project", folder}, {"path", "project.json"}, {"content", saved},
                     {"expected", kTwoLayerManifest}}),
            ok({{"warning", nullptr}}));
  add_assets(folder, 4, 40 * 1024);
  // With at most 96 KiB left, neither the 300 KiB manifest below nor a second copy of the 200 KiB
  // one fits.
  disk.fill_leaving(96 * 1024);
  const auto before = tree(folder);
  const std::uint64_t free_before = disk.free_bytes();

  const std::string larger = R"({"schema":3,"name":"Walk","pad":")" + std::string(300 * 1024, 'q') + R"("})";
  for (int attempt = 0; attempt < 5; ++attempt) {
    // `expected` stays `saved` through all five attempts, because a failed commit must leave that
    // manifest in place.
    Json commit = host.op({{"op", "commit"}, {"project", folder}, {"path", "project.json"}, {"content", larger},
                           {"expected", saved}});
    EXPECT_TRUE(mentions_full_disk(commit)) << commit;
    Json write = host.op({{"op", "write"}, {"project", folder}, {"path", "vectors/big.json"}, {"content", larger}});
    EXPECT_TRUE(mentions_full_disk(write)) << write;
    ASSERT_EQ(tree(folder), before) << "attempt " << attempt << " left a file behind";
    ASSERT_EQ(read_text(folder + "/project.json"), saved);
    // Byte-exact equality also catches space that a folder listing cannot show, such as a deleted
    // file that is still held open.
    ASSERT_EQ(disk.free_bytes(), free_before) << "attempt " << attempt << " kept space";
  }
  // A small save still fits after the failed ones.
  EXPECT_EQ(host.op({{"op", "commit"}, {"project", folder}, {"path", "project.json"}, {"content", kTwoLayerManifest},
                     {"expected", saved}}),
            ok({{"warning", nullptr}}));
  EXPECT_EQ(read_text(folder + "/project.json"), kTwoLayerManifest);

  // Save As and a web export that run out of space leave nothing under their names.
  host.shell().queue_dialog_answer(disk.path());
  // The four assets alone take 160 KiB, more than the 96 KiB the filler left, so the copy runs out
  // of space.
  Json copy = host.op({{"op", "duplicate"}, {"project", "Copy.tvn"}, {"source", folder}});
  EXPECT_TRUE(mentions_full_disk(copy)) << copy;
  host.shell().queue_dialog_answer(disk.path());
  // 48 KiB divides evenly by three, so the four images decode to 192 KiB, twice what the filler
  // left.
  Json web = host.op({{"op", "export-web-folder"}, {"project", "Walk-web"}, {"files", many_web_files(4, 48 * 1024)}});
  EXPECT_TRUE(mentions_full_disk(web)) << web;
  EXPECT_EQ(visible_names(disk.path()), (std::vector<std::string>{"Walk.tvn", "filler"}));
  EXPECT_EQ(staging_folders_of(disk.path(), "Copy.tvn") + staging_folders_of(disk.path(), "Walk-web"), 0);
}

}  // namespace
}  // namespace tavrin::testing
