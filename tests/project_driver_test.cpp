// Project folders through the command driver of the bridge: refusals answer
// their sentences and leave the files as they were, and commits killed at
// random moments never leave a torn or lost manifest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "driver_process.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {



// One driver takes all the bad requests in turn, and a single comparison of the whole temporary
// folder at the end covers them together, the folder outside the project included.
TEST(ProjectDriver, RefusalsAnswerTheirSentenceAndChangeNothing) {
  TempFolder temp;
  DriverProcess driver;
  driver.send({{"dialog", temp.path()}});
  std::string folder = driver.send(op_line({{"op", "create"}, {"project", "Walk.tvn"}}))["ok"];
  driver.send(op_line({{"op", "commit"}, {"project", folder}, {"path", "project.json"}, {"content", kTwoLayerManifest}}));
  fs::create_directories(temp / "outside");
  // The link lies inside the project and points out of it, so "vectors/out/x" contains no ".." and
  // has to be refused for the link itself.
  fs::create_directory_symlink(temp / "outside", folder + "/vectors/out");
  write_text(folder + "/scripts/main.ts.lock", "stale v0");
  // The snapshot comes after the link and the lock are planted, so that both count as part of the
  // state to be kept.
  auto before = tree(temp.path());
  // "write" refuses project.json because the file exists, while "commit" may replace it if
  // `expected` matches: "{}" does not match the manifest committed above. The last row runs into
  // the lock planted for scripts/main.ts.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"op", "read"}, {"project", temp / "Other.tvn"}, {"path", "project.json"}}, "Project folder was not selected by the user"},
      {{{"op", "write"}, {"project", folder}, {"path", "../outside/x"}, {"content", "x"}}, "Unsafe project-relative path"},
      {{{"op", "write"}, {"project", folder}, {"path", "vectors/out/x"}, {"content", "x"}}, "Symbolic links are not allowed"},
      {{{"op", "write"}, {"project", folder}, {"path", "project.json"}, {"content", "x"}}, "A file or folder with this name already exists. Choose another name."},
      {{{"op", "commit"}, {"project", folder}, {"path", "PROJECT.json"}, {"content", "x"}}, "Invalid commit target"},
      {{{"op", "commit"}, {"project", folder}, {"path", "project.json"}, {"content", "x"}, {"expected", "{}"}},
       "Project changed on disk; reopen or Save As to avoid overwriting changes"},
      {{{"op", "commit"}, {"project", folder}, {"path", "scripts/main.ts"}, {"content", "x"},
        {"expected", "// TypeScript source preserved; runtime planned for M5.\n"}},
       "An older or unrecognized save lock exists. Close other editors before resolving that lock file."},
  };
  for (const auto& [request, message] : cases) {
    EXPECT_EQ(driver.send(op_line(request)), error(message)) << request;
  }
  const std::string wav_owner = Json({{"project", folder}, {"path", "assets/audio/nul.wav"}}).dump();
  // The body is a four-byte length, lowest byte first, then the JSON, then the audio bytes. An
  // 80-byte JSON gives 80, 0, 0, 0. One byte holds the length, so the JSON must stay under 256
  // bytes. "RIFF" alone is too short to be a WAV header.
  std::string body = std::string(1, static_cast<char>(wav_owner.size())) + std::string(3, '\0') + wav_owner + "RIFF";
  std::string encoded;
  {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 2 < body.size(); i += 3) {
      // The casts to unsigned char keep bytes above 127 from being sign-extended and spilling ones
      // into the rest of `n`.
      std::uint32_t n = (static_cast<unsigned char>(body[i]) << 16) | (static_cast<unsigned char>(body[i + 1]) << 8) |
                        static_cast<unsigned char>(body[i + 2]);
      // The shifts 18, 12, 6 and 0 take six bits at a time from the top: "RIF" is 0x524946, which
      // gives 20, 36, 37, 6 and so "UklG".
      for (int k = 3; k >= 0; --k) encoded.push_back(alphabet[(n >> (6 * k)) & 63]);
    }
    // One or two bytes can remain. A lone "F" gives the indexes 17 and 32, so "Rg" and two "="
    // signs; with two bytes left the third character carries data and one "=" follows.
    if (i < body.size()) {
      std::uint32_t n = static_cast<unsigned char>(body[i]) << 16;
      if (i + 1 < body.size()) n |= static_cast<unsigned char>(body[i + 1]) << 8;
      encoded.push_back(alphabet[(n >> 18) & 63]);
      encoded.push_back(alphabet[(n >> 12) & 63]);
      encoded.push_back(i + 1 < body.size() ? alphabet[(n >> 6) & 63] : '=');
      encoded.push_back('=');
    }
  }
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kMainPage}, {"command", "project_audio_write"}, {"body", encoded}}),
            error("Audio asset is missing or has an invalid WAV length or header."));
  EXPECT_EQ(tree(temp.path()), before);
  EXPECT_EQ(read_text(folder + "/project.json"), kTwoLayerManifest);
  // The refused commit must not have taken over or removed the lock it did not recognize.
  EXPECT_EQ(read_text(folder + "/scripts/main.ts.lock"), "stale v0");
}

// The text follows from the revision alone, so a test can rebuild it from the number found on
// disk. The pad grows by 97 characters each time, 291 for revision 3, so two revisions never have
// the same length.
std::string padded_manifest(int revision) {
  return Json({{"revision", revision}, {"pad", std::string(static_cast<std::size_t>(revision) * 97, 'm')}}).dump();
}

// Each round queues six commits, kills the driver at a random moment and works out from the file
// which revision was reached. The next round goes on from there, so a damaged or lost manifest
// cannot be hidden by a fresh start.
TEST(ProjectDriver, CommitsKilledAtRandomMomentsLeaveTheOldOrTheNewManifest) {
  TempFolder temp;
  std::string folder;
  {
    DriverProcess setup;
    setup.send({{"dialog", temp.path()}});
    folder = setup.send(op_line({{"op", "create"}, {"project", "Walk.tvn"}}))["ok"];
    ASSERT_EQ(setup.send(op_line({{"op", "commit"}, {"project", folder}, {"path", "project.json"}, {"content", padded_manifest(0)}})),
              ok({{"warning", nullptr}}));
  }
  std::mt19937 random(20240607);
  int revision = 0;  // the manifest on disk
  constexpr int kBatch = 6;
  // One batch that is left to finish gives the span in which the kills land.
  long batch_micros = 0;
  {
    DriverProcess driver;
    driver.send({{"dialog", folder}});
    driver.send(op_line({{"op", "select"}}));
    auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= kBatch; ++k) {
      // Each commit expects the text that the one before it wrote, so the six succeed only in
      // order.
      ASSERT_EQ(driver.send(op_line({{"op", "commit"}, {"project", folder}, {"path", "project.json"},
                                     {"content", padded_manifest(revision + k)}, {"expected", padded_manifest(revision + k - 1)}})),
                ok({{"warning", nullptr}}));
    }
    batch_micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    revision = kBatch;
  }
  for (int round = 0; round < 220; ++round) {
    DriverProcess driver;
    // The kills aim at the commits, not at the driver's start-up.
    ASSERT_EQ(driver.send({{"dialog", folder}}), ok(nullptr));
    ASSERT_EQ(driver.send(op_line({{"op", "select"}})), ok(folder));
    for (int k = 1; k <= kBatch; ++k) {
      // The six requests are written without waiting for answers, so the kill can land in or
      // between commits. `expected` is worked out ahead, on the assumption that the earlier
      // commits of the batch succeed.
      driver.write_line(op_line({{"op", "commit"}, {"project", folder}, {"path", "project.json"},
                                 {"content", padded_manifest(revision + k)}, {"expected", padded_manifest(revision + k - 1)}}));
    }
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, batch_micros)(random)));
    driver.kill_now();
    int acknowledged = 0;
    // Answers written before the kill can still be read; the loop ends when no further line comes.
    while (auto answer = driver.read_line()) {
      ASSERT_EQ(*answer, ok({{"warning", nullptr}}));
      ++acknowledged;
    }
    std::string on_disk = read_text(folder + "/project.json");
    Json parsed = Json::parse(on_disk);
    int now = parsed["revision"];
    // Rebuilding the whole text from the revision number exposes a cut or mixed file even where it
    // still parses as JSON.
    ASSERT_EQ(on_disk, padded_manifest(now)) << "round " << round;
    // A commit can finish without its answer getting out, so the answers give a lower bound. A
    // round that starts at revision 6 and reads two answers must find 8 to 12.
    ASSERT_GE(now, revision + acknowledged) << "a committed revision was lost in round " << round;
    ASSERT_LE(now, revision + kBatch);
    revision = now;
  }
  // Every manifest that was replaced is kept whole under ".tavrin/autosaves".
  std::set<std::string> kept;
  // A set is enough, as the question is whether each text is present, not how often or under which
  // file name.
  for (const auto& entry : fs::directory_iterator(folder + "/.tavrin/autosaves")) kept.insert(read_text(entry.path()));
  // The loop stops before `revision`, which is still the live manifest and has not been replaced.
  for (int r = 0; r < revision; ++r) EXPECT_TRUE(kept.count(padded_manifest(r))) << "no whole copy of revision " << r;
  // A lock left by a killed editor is taken over by the next commit.
  DriverProcess last;
  last.send({{"dialog", folder}});
  last.send(op_line({{"op", "select"}}));
  EXPECT_EQ(last.send(op_line({{"op", "commit"}, {"project", folder}, {"path", "project.json"},
                               {"content", padded_manifest(revision + 1)}, {"expected", padded_manifest(revision)}})),
            ok({{"warning", nullptr}}));
  // Unlike the unrecognized lock text in the refusal test, a lock from a killed driver must not
  // block the commit, and the commit must clean up after itself.
  EXPECT_FALSE(fs::exists(folder + "/project.json.lock"));
  // The timed batch alone reaches kBatch, so a higher number proves that commits got through in
  // the killed rounds as well.
  EXPECT_GT(revision, kBatch);
  RecordProperty("revisions", revision);
}

}  // namespace
}  // namespace tavrin::testing
