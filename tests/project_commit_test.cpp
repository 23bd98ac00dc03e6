// Commits of manifests and scripts: compare-and-swap, snapshots, the save lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "project_fixture.h"

namespace tavrin::testing {
namespace {


// Members are initialised in the order they are declared, so temp and host must stay above folder,
// whose initialiser uses both.
struct CommitProject {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.two_layer_project(temp.path());
  Json commit(const std::string& path, const std::string& content, const std::optional<std::string>& expected) {
    Json request = {{"op", "commit"}, {"project", folder}, {"path", path}, {"content", content}};
    // Leaving the key out means that the caller believes the target does not exist yet. It is not
    // the same as expecting an empty text.
    if (expected) request["expected"] = *expected;
    return host.op(request);
  }
};

TEST(ProjectCommit, ManifestCommitsSwapOnlyTheExpectedTextAndKeepTheOldOne) {
  CommitProject p;
  EXPECT_TRUE(snapshots(p.folder).empty()) << "the first save had nothing to keep";
  const std::string next = R"({"schema":3,"name":"Walk 2"})";
  const std::string changed = "Project changed on disk; reopen or Save As to avoid overwriting changes";
  // Three ways for belief and disk to disagree: nothing expected but a manifest is there, another
  // text expected, and a text expected of an autosave that does not exist yet.
  EXPECT_EQ(p.commit("project.json", next, std::nullopt), error(changed));
  EXPECT_EQ(p.commit("project.json", next, "{}"), error(changed));
  EXPECT_EQ(p.commit(".tavrin/autosaves/latest.json", next, "{}"), error(changed));
  EXPECT_TRUE(snapshots(p.folder).empty());
  // Taken before the commit, because afterwards the name project.json leads to a different file.
  struct stat old_identity {};
  ASSERT_EQ(::stat((p.folder + "/project.json").c_str(), &old_identity), 0);
  EXPECT_EQ(p.commit("project.json", next, kTwoLayerManifest), ok({{"warning", nullptr}}));
  EXPECT_EQ(read_text(p.folder + "/project.json"), next);
  EXPECT_EQ(snapshots(p.folder), std::vector<std::string>{kTwoLayerManifest});
  // The kept copy is the replaced file itself under a second name, not a copy of its bytes.
  for (const auto& entry : fs::directory_iterator(p.folder + "/.tavrin/autosaves")) {
    struct stat kept {};
    ASSERT_EQ(::stat(entry.path().c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, old_identity.st_ino);
    // During the commit the old file can carry two names. Once the new manifest has been moved
    // over project.json, the name in autosaves is the one left.
    EXPECT_EQ(kept.st_nlink, 1u) << "the manifest's own name moved on";
  }
  // The same text again runs the whole road and keeps another copy.
  EXPECT_EQ(p.commit("project.json", next, next), ok({{"warning", nullptr}}));
  // The first commit kept kTwoLayerManifest, this one kept the text of next, even though old and
  // new content are equal.
  EXPECT_EQ(snapshots(p.folder).size(), 2u);
  // Nothing but the target, the snapshots and the folders remains: no lock, no staged file.
  for (const auto& file : tree(p.folder)) {
    EXPECT_EQ(file.find(".lock"), std::string::npos) << file;
    EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
  }
}

// Three commits leave two copies: the replaced manifest and the first latest.json, replaced by the
// second. The first autosave had nothing to replace. Of the two planted names, one has no id at
// all and the other has the right length but a capital A, which the lowercase pattern excludes.
TEST(ProjectCommit, TheKeptManifestCopiesAreListedAndNothingElse) {
  CommitProject p;
  auto list = [&] { return p.host.op({{"op", "listSnapshots"}, {"project", p.folder}}); };
  EXPECT_EQ(list(), ok(Json::array()));
  const std::string next = R"({"schema":3,"name":"Walk 2"})";
  ASSERT_EQ(p.commit("project.json", next, kTwoLayerManifest), ok({{"warning", nullptr}}));
  ASSERT_EQ(p.commit(".tavrin/autosaves/latest.json", next, std::nullopt), ok({{"warning", nullptr}}));
  ASSERT_EQ(p.commit(".tavrin/autosaves/latest.json", next, next), ok({{"warning", nullptr}}));
  write_text(p.folder + "/.tavrin/autosaves/previous-not-a-uuid.json", "{}");
  write_text(p.folder + "/.tavrin/autosaves/previous-0123abcd-0000-4000-8000-00000000000A.json", "{}");
  Json listed = list()["ok"];
  ASSERT_EQ(listed.size(), 2u) << listed;
  for (const auto& path : listed) {
    EXPECT_TRUE(std::regex_match(path.get<std::string>(), std::regex(R"(\.tavrin/autosaves/previous-[0-9a-f-]{36}\.json)"))) << path;
    EXPECT_TRUE(fs::is_regular_file(p.folder + "/" + path.get<std::string>())) << path;
  }
  // A project without its .tavrin folder has an empty list, not an error.
  fs::remove_all(p.folder + "/.tavrin");
  EXPECT_EQ(list(), ok(Json::array()));
}

TEST(ProjectCommit, TargetsAndLimits) {
  CommitProject p;
  // The first autosave therefore has to make both of its folders again.
  fs::remove_all(p.folder + "/.tavrin");
  EXPECT_EQ(p.commit(".tavrin/autosaves/latest.json", "{}", std::nullopt), ok({{"warning", nullptr}}));
  EXPECT_EQ(p.commit("scripts/main.ts", "let a = 1;\n", "// TypeScript source preserved; runtime planned for M5.\n"),
            ok({{"warning", nullptr}}));
  EXPECT_EQ(p.commit("scripts/tools/new.ts", "x", std::nullopt), ok({{"warning", nullptr}}));
  EXPECT_EQ(snapshots(p.folder).size(), 0u) << "scripts and a first autosave keep no copies";
  // Wrong letter case, a scene file, an unknown autosave name and a script that is not .ts: a
  // target has to fit the allowed names exactly.
  for (const auto& path : {"Project.json", "scenes/s1-rev1.json", ".tavrin/autosaves/other.json", "scripts/a.js"}) {
    EXPECT_EQ(p.commit(path, "{}", std::nullopt), error("Invalid commit target")) << path;
  }
  // One byte over 32 × 1,048,576 = 33,554,432. The expected text matches the file, so size is the
  // sole ground for refusal, and the limit covers scripts as well as JSON.
  EXPECT_EQ(p.commit("scripts/tools/new.ts", std::string(33'554'433, 'x'), "x"), error("JSON exceeds 32 MiB limit"));
  EXPECT_EQ(p.commit("project.json", std::string(33'554'433, 'x'), kTwoLayerManifest), error("JSON exceeds 32 MiB limit"));
  EXPECT_EQ(snapshots(p.folder), std::vector<std::string>{}) << "a refused commit keeps no copy";
  EXPECT_EQ(read_text(p.folder + "/project.json"), kTwoLayerManifest);
  // Exactly 32 MiB is still accepted. The content is nothing but spaces, so a commit does not
  // require its text to parse as JSON.
  EXPECT_EQ(p.commit("project.json", std::string(33'554'432, ' '), kTwoLayerManifest), ok({{"warning", nullptr}}));
}

TEST(ProjectSaveLock, AHeldLockRefusesAtOnceAndStaysTheHolders) {
  CommitProject p;
  const std::string lock_path = p.folder + "/project.json.lock";
  write_text(lock_path, kLockText);
  int fd = ::open(lock_path.c_str(), O_RDWR);
  // Zero-filling matters: OFD commands require l_pid to be 0, and a start and length of 0 cover
  // the whole file.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  // An OFD lock belongs to the open descriptor and not to the process. A classic F_SETLK lock
  // would not conflict with a host running in this same process.
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(p.commit("project.json", "{}", kTwoLayerManifest),
            error("Another editor is saving this project. Wait for it to finish and retry."));
  EXPECT_EQ(read_text(lock_path), kLockText);
  EXPECT_TRUE(snapshots(p.folder).empty());
  // Another target has its own lock.
  EXPECT_EQ(p.commit(".tavrin/autosaves/latest.json", "{}", std::nullopt), ok({{"warning", nullptr}}));
  ::close(fd);
  // Left behind with the exact text and nobody holding it: taken over, then removed.
  EXPECT_EQ(p.commit("project.json", "{}", kTwoLayerManifest), ok({{"warning", nullptr}}));
  EXPECT_FALSE(fs::exists(lock_path));
}

TEST(ProjectSaveLock, AnUnrecognizedLockFileIsLeftAloneAndRefuses) {
  CommitProject p;
  const std::string lock_path = p.folder + "/project.json.lock";
  // Empty, cut short, one byte too long, and different altogether. Nobody holds a lock on these
  // files, so the text alone decides, and it has to match in full.
  for (const std::string text : {std::string(), kLockText.substr(0, 35), kLockText + "x", std::string("lock v0\n")}) {
    write_text(lock_path, text);
    EXPECT_EQ(p.commit("project.json", "{}", kTwoLayerManifest),
              error("An older or unrecognized save lock exists. Close other editors before resolving that lock file."));
    EXPECT_EQ(read_text(lock_path), text);
  }
  EXPECT_EQ(read_text(p.folder + "/project.json"), kTwoLayerManifest);
  fs::remove(lock_path);
  fs::create_symlink(p.folder + "/elsewhere", lock_path);
  EXPECT_EQ(p.commit("project.json", "{}", kTwoLayerManifest), error("Symbolic links are not allowed"));
}

// The new folder has the same path and the same manifest text as the old one, so comparing texts
// would let the commit through. What gives it away is that it is not the folder the host opened.
TEST(ProjectCommit, AReleasedOrReplacedFolderIsNotWritten) {
  CommitProject p;
  fs::rename(p.folder, p.temp / "Old.tvn");
  fs::create_directory(p.folder);
  write_text(p.folder + "/project.json", kTwoLayerManifest);
  EXPECT_EQ(p.commit("project.json", "{}", kTwoLayerManifest),
            error("Project folder changed on disk. Restore the original folder and try again."));
  EXPECT_EQ(read_text(p.folder + "/project.json"), kTwoLayerManifest);
  // The refusal comes before anything is made: no lock file and no .tavrin folder appear in the
  // stranger's folder.
  EXPECT_EQ(tree(p.folder), std::vector<std::string>{"project.json"});
}

}  // namespace
}  // namespace tavrin::testing
