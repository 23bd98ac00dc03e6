// Things that happen to a project folder in the middle of a commit or an
// audio upload: another file takes the save lock's name, the staged file is
// swapped, a flush fails, the folder is released. The host's flush calls are
// observed (and, where a test says so, failed) through the sync probe of
// platform/files.h, which stops the write at the moment just before the
// checks that must catch the change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>

#include "platform/files.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {

const Json kCommitted = ok({{"warning", nullptr}});

// The path behind a descriptor, as the system names it.
std::string path_of(int fd) {
  std::error_code ignored;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored).string();
}

// Runs `action` on every flush while it is in scope (on whichever thread
// flushes); its answer is that flush's error code, 0 to let it go on.
class SyncProbe {
 public:
  explicit SyncProbe(std::function<int(const std::string& path, int fd)> action) {
    current() = std::move(action);
    platform::set_sync_probe([](int fd) { return current()(path_of(fd), fd); });
  }
  ~SyncProbe() {
    platform::set_sync_probe(nullptr);
    current() = nullptr;
  }

 private:
  static std::function<int(const std::string&, int)>& current() {
    static std::function<int(const std::string&, int)> action;
    return action;
  }
};

bool is_commit_stage(const std::string& path, const std::string& folder) {
  // "<uuid>.tmp" in the target's folder; the save lock's own temporary file is ".tmpXXXXXX".
  std::string name = fs::path(path).filename();
  return fs::path(path).parent_path() == folder && name.size() == 40 && name.ends_with(".tmp");
}

std::vector<std::string> top_level(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

struct CommitPathsProject {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.two_layer_project(temp.path());
  std::vector<std::string> skeleton = top_level(folder);
  Json commit(const std::string& content, const std::optional<std::string>& expected,
              const std::string& path = "project.json") {
    Json request = {{"op", "commit"}, {"project", folder}, {"path", path}, {"content", content}};
    if (expected) request["expected"] = *expected;
    return host.op(request);
  }
};

TEST(ProjectCommitPaths, ALockFileReplacedMidCommitStopsItAndIsLeftToItsNewOwner) {
  CommitPathsProject p;
  const std::string lock_path = p.folder + "/project.json.lock";
  bool replaced = false;
  {
    SyncProbe probe([&](const std::string& path, int) {
      if (is_commit_stage(path, p.folder) && !replaced) {
        // Another editor removed our lock file and made its own under the name.
        EXPECT_EQ(read_text(lock_path), kLockText) << "the commit holds its lock file while it stages";
        fs::remove(lock_path);
        write_text(lock_path, kLockText);
        replaced = true;
      }
      return 0;
    });
    EXPECT_EQ(p.commit(R"({"name":"Run"})", kTwoLayerManifest),
              error("The project save lock changed. Wait for other editors to finish, then retry."));
  }
  ASSERT_TRUE(replaced);
  EXPECT_EQ(read_text(p.folder + "/project.json"), kTwoLayerManifest);
  EXPECT_EQ(read_text(lock_path), kLockText) << "the other editor's lock file stays";
  std::vector<std::string> expected = p.skeleton;
  expected.push_back("project.json.lock");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(top_level(p.folder), expected) << "the staged file was ours and is gone";
  EXPECT_EQ(snapshots(p.folder), std::vector<std::string>{}) << "the copy made before staging goes with the failed commit";

  // Left with the exact text and nobody holding it, that lock is taken over by the next commit.
  EXPECT_EQ(p.commit(R"({"name":"Run"})", kTwoLayerManifest), kCommitted);
  EXPECT_EQ(read_text(p.folder + "/project.json"), R"({"name":"Run"})");
  EXPECT_EQ(top_level(p.folder), p.skeleton);
}

TEST(ProjectCommitPaths, AStagedFileGoneOrSwappedBeforeTheMoveIsNeverMoved) {
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap ? "swapped" : "gone");
    CommitPathsProject p;
    std::string stage;
    {
      SyncProbe probe([&](const std::string& path, int) {
        if (is_commit_stage(path, p.folder) && stage.empty()) {
          stage = path;
          fs::remove(path);
          if (swap) write_text(path, R"({"planted":true})");
        }
        return 0;
      });
      EXPECT_EQ(p.commit(R"({"name":"Run"})", kTwoLayerManifest),
                error("The staged project file changed. Retry saving the original project."));
    }
    ASSERT_FALSE(stage.empty());
    EXPECT_EQ(read_text(p.folder + "/project.json"), kTwoLayerManifest);
    EXPECT_FALSE(fs::exists(p.folder + "/project.json.lock"));
    std::vector<std::string> expected = p.skeleton;
    if (swap) {
      // Not the commit's own file any more: it is left where it is, untouched.
      EXPECT_EQ(read_text(stage), R"({"planted":true})");
      expected.push_back(fs::path(stage).filename());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(top_level(p.folder), expected);
  }
}

TEST(ProjectCommitPaths, AFailedFlushOfTheFolderAfterTheMoveAnswersTheSyncWarning) {
  CommitPathsProject p;
  const std::string autosaves = p.folder + "/.tavrin/autosaves";
  int failed = 0;
  for (const auto& [path, folder, expected] :
       {std::tuple<std::string, std::string, std::optional<std::string>>{"project.json", p.folder, kTwoLayerManifest},
        {".tavrin/autosaves/latest.json", autosaves, std::nullopt}}) {
    SCOPED_TRACE(path);
    SyncProbe probe([&](const std::string& flushed, int fd) {
      // Only the folder that receives the target fails; file flushes go through.
      if (flushed == folder && platform::is_folder(fd)) {
        ++failed;
        return EIO;
      }
      return 0;
    });
    EXPECT_EQ(p.commit(R"({"name":"Run"})", expected, path),
              ok({{"warning", "The file was written, but disk synchronization could not be confirmed. "
                              "The disk could not be read or written. Check the drive, then try again. Retry Save."}}));
    EXPECT_EQ(read_text(p.folder + "/" + path), R"({"name":"Run"})") << "the file is in place";
  }
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(top_level(p.folder), p.skeleton) << "no lock and no staged file remain";
  for (const auto& entry : fs::directory_iterator(autosaves)) {
    std::string name = entry.path().filename();
    EXPECT_TRUE(name == "latest.json" || name.rfind("previous-", 0) == 0) << name;
  }
}

TEST(ProjectCommitPaths, AFailedFlushOfTheStagedFileNeverReachesTheTarget) {
  CommitPathsProject p;
  SyncProbe probe([&](const std::string& path, int) { return is_commit_stage(path, p.folder) ? EIO : 0; });
  EXPECT_EQ(p.commit(R"({"name":"Run"})", kTwoLayerManifest), error("The disk could not be read or written. Check the drive, then try again."));
  EXPECT_EQ(read_text(p.folder + "/project.json"), kTwoLayerManifest);
  EXPECT_EQ(top_level(p.folder), p.skeleton) << "the staged file is removed, the lock released";
  EXPECT_EQ(snapshots(p.folder), std::vector<std::string>{}) << "and so is the previous-manifest copy";
}

TEST(ProjectCommitPaths, AManifestChangedWhileTheStagedFileIsFlushedIsCaughtBeforeTheMove) {
  const std::string changed = "Project changed on disk; reopen or Save As to avoid overwriting changes";
  const std::string other = kTwoLayerManifest.substr(0, kTwoLayerManifest.size() - 2) + "x}";
  // What another program does to project.json after the commit has compared it.
  const std::vector<std::tuple<std::string, std::function<void(const std::string&)>, Json>> cases = {
      {"removed", [](const std::string& target) { fs::remove(target); }, error(changed)},
      {"replaced by another text",
       [&](const std::string& target) {
         write_text(target + ".new", other);
         fs::rename(target + ".new", target);
       },
       error(changed)},
      {"rewritten in place, same size",
       [&](const std::string& target) {
         auto when = fs::last_write_time(target);
         std::ofstream(target, std::ios::binary | std::ios::in | std::ios::out) << other;
         fs::last_write_time(target, when + std::chrono::seconds(1));
       },
       error(changed)},
      // Another file, but the same bytes: read again in full, it matches.
      {"replaced by the same text",
       [](const std::string& target) {
         write_text(target + ".new", kTwoLayerManifest);
         fs::rename(target + ".new", target);
       },
       kCommitted},
  };
  for (const auto& [name, change, answer] : cases) {
    SCOPED_TRACE(name);
    CommitPathsProject p;
    const std::string target = p.folder + "/project.json";
    std::string before;
    {
      SyncProbe probe([&](const std::string& path, int) {
        if (is_commit_stage(path, p.folder) && before.empty()) {
          before = fs::exists(target) ? read_text(target) : "";
          change(target);
        }
        return 0;
      });
      EXPECT_EQ(p.commit(R"({"name":"Run"})", kTwoLayerManifest), answer);
    }
    ASSERT_EQ(before, kTwoLayerManifest);
    if (answer == kCommitted) {
      EXPECT_EQ(read_text(target), R"({"name":"Run"})");
    } else {
      EXPECT_NE(read_text(target), R"({"name":"Run"})");
      EXPECT_EQ(top_level(p.folder).size(), p.skeleton.size() - (name == "removed")) << "no lock, no staged file";
    }
    if (answer == kCommitted) {
      EXPECT_EQ(snapshots(p.folder), std::vector<std::string>{kTwoLayerManifest}) << "the compared text is kept whole";
    } else {
      EXPECT_EQ(snapshots(p.folder), std::vector<std::string>{}) << "a refused commit removes the copy it kept";
    }
  }
}

TEST(ProjectCommitPaths, ASubfolderSwappedDuringACommitOrWriteIsNamed) {
  // The file is flushed in its folder; then another program moves that folder
  // away and puts an empty one of the same name in its place.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"commit", "scripts/extra.ts",
       "The folder \"scripts\" of the project changed on disk. Restore the original folder and try again."},
      {"commit", ".tavrin/autosaves/latest.json",
       "The folder \".tavrin\" of the project changed on disk. Restore the original folder and try again."},
      {"write", "scenes/deep/part.json",
       "The folder \"scenes/deep\" of the project changed on disk. Restore it and retry Save."},
  };
  for (const auto& [op, path, message] : cases) {
    SCOPED_TRACE(path);
    CommitPathsProject p;
    const std::string swapped = p.folder + "/" + (path.starts_with(".tavrin") ? ".tavrin" : fs::path(path).parent_path().string());
    fs::create_directories(swapped);
    bool done = false;
    SyncProbe probe([&](const std::string& flushed, int) {
      if (!done && flushed.ends_with(".tmp") && fs::path(flushed).parent_path() == p.folder + "/" + fs::path(path).parent_path().string()) {
        done = true;
        fs::rename(swapped, swapped + "-moved");
        fs::create_directories(swapped);
      }
      return 0;
    });
    Json request = {{"op", op}, {"project", p.folder}, {"path", path}, {"content", "{}"}};
    EXPECT_EQ(p.host.op(request), error(message));
    EXPECT_TRUE(done);
    EXPECT_FALSE(fs::exists(p.folder + "/" + path));
  }
}

TEST(ProjectCommitPaths, TheManifestOnDiskMustEqualTheExpectedTextWholeAndBeReadable) {
  CommitPathsProject p;
  const std::string changed = "Project changed on disk; reopen or Save As to avoid overwriting changes";
  // Longer or shorter by one byte at the end: not the expected text.
  write_text(p.folder + "/project.json", kTwoLayerManifest + " ");
  EXPECT_EQ(p.commit("{}", kTwoLayerManifest), error(changed));
  write_text(p.folder + "/project.json", kTwoLayerManifest.substr(0, kTwoLayerManifest.size() - 1));
  EXPECT_EQ(p.commit("{}", kTwoLayerManifest), error(changed));
  // Equal bytes that are not UTF-8 text are refused as unreadable, not taken as a match.
  const std::string invalid = "{\"name\":\"\xff\"}";
  write_text(p.folder + "/project.json", invalid);
  EXPECT_EQ(p.commit("{}", invalid), error("stream did not contain valid UTF-8"));
  EXPECT_EQ(read_text(p.folder + "/project.json"), invalid);
  EXPECT_TRUE(snapshots(p.folder).empty());
  EXPECT_EQ(top_level(p.folder), p.skeleton);
}


TEST(ProjectAudioPaths, AFolderReleasedDuringAnUploadGetsNoAsset) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.two_layer_project(temp.path());
  const std::string audio = folder + "/assets/audio";
  auto owner = [&](const std::string& name) { return Json{{"project", folder}, {"path", "assets/audio/" + name}}; };
  ASSERT_EQ(host.call_raw("project_audio_write", upload(owner("short.wav"), wav(4))), ok(nullptr));

  // The upload stops once its bytes are staged, until the test lets it go on.
  std::mutex mutex;
  std::condition_variable wake;
  bool staged = false, go_on = false;
  SyncProbe probe([&](const std::string& path, int) {
    if (fs::path(path).parent_path() == audio && fs::path(path).filename().string().starts_with(".tavrin-write-")) {
      std::unique_lock lock(mutex);
      staged = true;
      wake.notify_all();
      wake.wait_for(lock, std::chrono::seconds(20), [&] { return go_on; });
    }
    return 0;
  });
  shell::CommandCall call;
  call.name = "project_audio_write";
  call.window_label = "main";
  call.raw = true;
  call.body = upload(owner("take.wav"), wav(1 << 20));
  auto responder = std::make_shared<RecordingResponder>();
  host.shell().call(std::move(call), responder);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(20), [&] { return staged; }));
  }
  // Meanwhile a read is refused at once, and the user closes the project.
  EXPECT_EQ(host.call("project_audio_read", {{"owner", owner("short.wav")}}, "main", kMainPage),
            error("Another audio transfer is in progress."));
  EXPECT_EQ(host.op({{"op", "release"}, {"project", folder}}), ok(nullptr));
  {
    std::lock_guard lock(mutex);
    go_on = true;
  }
  wake.notify_all();
  ASSERT_TRUE(host.shell().pump_until([&] { return responder->done(); }, std::chrono::seconds(20)));
  EXPECT_EQ(responder->answer(), error("Project folder access ended. Open the project again."));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(audio)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"short.wav"}) << "neither the asset nor its staged bytes remain";

  // The transfer lock went with the failed upload: once the folder is selected again, uploads work.
  EXPECT_EQ(host.call_raw("project_audio_write", upload(owner("take.wav"), wav(4))),
            error("Project folder was not selected by the user"));
  EXPECT_EQ(host.select(folder), folder);
  EXPECT_EQ(host.call_raw("project_audio_write", upload(owner("take.wav"), wav(4))), ok(nullptr));
}

}  // namespace
}  // namespace tavrin::testing
