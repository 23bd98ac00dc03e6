// Native video export through Debian's FFmpeg, end to end on the in-process
// host: the editor's capture pushed frame by frame, encoded into every
// output format, checked and published; and the refusals that keep a wrong
// program, a swapped program, an existing file, a full disk, a crashing
// FFmpeg or a cancelled export from leaving anything behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <set>
#include <thread>

#include "ffmpeg_fixture.h"
#include "native_ffmpeg/ffmpeg_state.h"

namespace tavrin::testing {
namespace {

// Runs whole exports against the real FFmpeg and against shell scripts that misbehave, then checks
// the answers, the files and processes left behind, and the host's own state. An export chooses a
// format, program and destination, takes the sound and then the frames in order, encodes into a
// staging folder and finally publishes. The fixture's helpers carry a capture up to the encode, so
// that a test can interfere at one exact point. Published files are read back by separate tool
// runs. Two scope classes change settings of the whole test process and must end with their block.
struct Probe {
  std::vector<std::string> codecs;  // "video:ffv1", "audio:pcm_s16le"
  std::vector<long> frames;         // decoded frames per stream
  double duration = 0;
};

Probe probe(const fs::path& file) {
  // Counting makes ffprobe decode the streams, so the numbers come from the frames themselves and
  // not from what the container claims.
  CommandOutput out = run_tool("ffprobe -v error -count_frames -show_entries "
                               "stream=codec_type,codec_name,nb_read_frames:format=duration -of json " +
                               quoted(file));
  EXPECT_EQ(out.status, 0) << out.text;
  // Skips anything printed before the JSON. With no brace at all, substr throws and the test ends
  // there.
  Json parsed = Json::parse(out.text.substr(out.text.find('{')));
  Probe result;
  for (const auto& stream : parsed["streams"]) {
    result.codecs.push_back(stream["codec_type"].get<std::string>() + ":" + stream["codec_name"].get<std::string>());
    // ffprobe writes this count as a string; a stream without one counts as 0 frames.
    result.frames.push_back(std::stol(stream.value("nb_read_frames", "0")));
  }
  result.duration = std::stod(parsed["format"]["duration"].get<std::string>());
  return result;
}

// Decodes every packet of every stream; FFmpeg prints nothing for a sound file.
std::string decode_errors(const fs::path& file) {
  // The null output decodes everything and stores nothing. A failing exit adds its status to the
  // result, so a run that failed silently is not taken for a sound file.
  CommandOutput out = run_tool(std::string(kFFmpeg) + " -nostdin -v error -i " + quoted(file) + " -f null -");
  return out.status == 0 ? out.text : "exit " + std::to_string(out.status) + ": " + out.text;
}

class NativeFFmpeg : public ::testing::Test {
 protected:
  ffmpeg::FFmpegState& state() { return host.states().get<ffmpeg::FFmpegState>(); }
  // Reads the four fields under one lock, so they describe the same moment. Tests call it after an
  // export ends, to show that nothing would block the next one.
  bool idle() {
    std::lock_guard lock(state().mutex);
    return !state().pending_job && !state().claim && !state().running_cancel && !state().closing;
  }
  // A program that is FFmpeg for the questions of the set-up (its version,
  // its encoders) and runs `body` for the encode.
  fs::path wrapper(const std::string& name, const std::string& body) {
    fs::path path = temp.path() / name;
    // The script looks at its second argument, and exec replaces the shell for the set-up
    // questions, so `body` is reached only by other calls. That lets a faulty program pass the
    // set-up and fail in the encode.
    write_text(path, "#!/bin/sh\ncase \"$2\" in -version|-encoders) exec " + std::string(kFFmpeg) + " \"$@\";; esac\n" +
                         body + "\n");
    return path;
  }
  // A capture job with all its input pushed; answers its id.
  std::string captured(const fs::path& executable, const fs::path& destination, const std::string& format = "matroska") {
    // An ASSERT cannot stand in a function that returns a value, so a failure here is recorded and
    // the function goes on.
    Json info = exporter.choose_capture(format, executable, destination);
    EXPECT_TRUE(info.contains("ok") && info["ok"].is_object()) << info;
    std::string id = info["ok"].value("id", "");
    EXPECT_EQ(exporter.push_all(id), Json({{"ok", nullptr}}));
    return id;
  }

  // The order matters: the exporter is built from the host, and since members are destroyed in
  // reverse, the folder outlasts both.
  TemporaryFolder temp;
  Host host;
  Exporter exporter{host};
};

TEST_F(NativeFFmpeg, TheAnimationWithItsSoundBecomesAPlayableFileInEveryFormat) {
  struct Case {
    std::string format;
    std::string file;
    std::vector<std::string> codecs;
  };
  const std::vector<Case> cases = {
      {"matroska", "clip.mkv", {"video:ffv1", "audio:pcm_s16le"}},
      {"quickTime", "clip.mov", {"video:qtrle", "audio:pcm_s16le"}},
      {"avi", "clip.avi", {"video:ffv1", "audio:pcm_s16le"}},
      {"mpeg", "clip.mpg", {"video:mpeg2video", "audio:pcm_dvd"}},
      {"hevc", "clip.mp4", {"video:hevc", "audio:aac"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    fs::path destination = temp.path() / c.file;
    // The steps are written out instead of using captured, because the details in the first answer
    // are checked too.
    Json info = exporter.choose_capture(c.format, kFFmpeg, destination);
    ASSERT_TRUE(info["ok"].is_object()) << info;
    EXPECT_EQ(info["ok"]["frameCount"], 12);
    EXPECT_EQ(info["ok"]["width"], 64);
    EXPECT_EQ(info["ok"]["height"], 48);
    EXPECT_EQ(info["ok"]["audioChannels"], 2);
    EXPECT_EQ(info["ok"]["format"], c.format);
    std::string id = info["ok"]["id"];
    ASSERT_EQ(exporter.push_all(id), Json({{"ok", nullptr}}));
    ASSERT_EQ(exporter.command("ffmpeg_encode", id), Json({{"ok", nullptr}}));
    EXPECT_FALSE(fs::exists(destination));  // nothing is written there before the publish
    ASSERT_EQ(exporter.command("ffmpeg_publish", id), Json({{"ok", nullptr}}));

    Probe found = probe(destination);
    EXPECT_EQ(found.codecs, c.codecs);
    // Must stop the test when it fails, since both entries are indexed next.
    ASSERT_EQ(found.frames.size(), 2u);
    EXPECT_EQ(found.frames[0], 12);
    // How many sound frames there are depends on how each codec divides the samples, so only their
    // presence is checked.
    EXPECT_GT(found.frames[1], 0);
    // 12 frames at 24 fps last 0.5 s. The margin leaves room for formats that pack sound in blocks
    // of fixed size, which need not end with the last picture.
    EXPECT_NEAR(found.duration, 0.5, 0.1);
    EXPECT_EQ(decode_errors(destination), "");
    // The publish has to remove the staging folder as well, not only deliver the file.
    EXPECT_EQ(temp.staging_folders(), 0u);
    EXPECT_TRUE(idle());
  }
}

TEST_F(NativeFFmpeg, AnExtractedBundleIsEncodedFromItsFolder) {
  // Frames numbered from their timeline position: a range starting at frame 31.
  fs::path bundle = temp.path() / "bundle";
  fs::create_directories(bundle);
  const auto& animation = Animation::get();
  for (std::uint32_t i = 0; i < Animation::kFrames; ++i) {
    // With 12 frames the names run from 31 to 31 + 11 = 42, which is why frame-000042.png is
    // looked for at the end.
    std::ofstream(bundle / ffmpeg::frame_file_name(31 + i), std::ios::binary)
        .write(reinterpret_cast<const char*>(animation.frames[i].data()), static_cast<std::streamsize>(animation.frames[i].size()));
  }
  Json audio = animation.audio();
  // At 48,000 samples a second and 24 fps a frame spans 2,000 samples. Frame 31 has 30 frames
  // before it, so the sound starts at 30 × 2,000 = 60,000, and 12 frames later it ends at 84,000.
  audio["start"] = 60'000;
  audio["end"] = 84'000;
  std::ofstream(bundle / "audio.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(animation.wav.data()), static_cast<std::streamsize>(animation.wav.size()));
  Json manifest = {{"version", 1}, {"kind", "tavrin-ffmpeg-inputs"}, {"video", animation.video(31)}, {"audio", audio},
                   {"notice", "Extract to an empty folder."}, {"remembered", false}};
  write_text(bundle / "ffmpeg.json", manifest.dump(2), fs::perms::owner_read | fs::perms::owner_write);

  fs::path destination = temp.path() / "bundle.mkv";
  // The answers follow the order of the dialogs: manifest, program, destination. The request
  // itself is empty because the manifest describes the video and the sound.
  Json info = choose_with_answers(host, "ffmpeg_choose", Json::object(),
                                  {(bundle / "ffmpeg.json").string(), kFFmpeg, destination.string()});
  ASSERT_TRUE(info["ok"].is_object()) << info;
  EXPECT_EQ(info["ok"]["format"], "matroska");  // no format means Matroska
  std::string id = info["ok"]["id"];
  // A bundle job takes no pushed input.
  EXPECT_EQ(exporter.push_frame(id, 31, animation.frames[0]), Json({{"error", "This FFmpeg job does not accept captured frames."}}));
  EXPECT_EQ(exporter.push_audio(id, animation.wav), Json({{"error", "This job uses extracted audio."}}));
  ASSERT_EQ(exporter.command("ffmpeg_encode", id), Json({{"ok", nullptr}}));
  ASSERT_EQ(exporter.command("ffmpeg_publish", id), Json({{"ok", nullptr}}));
  Probe found = probe(destination);
  EXPECT_EQ(found.codecs, (std::vector<std::string>{"video:ffv1", "audio:pcm_s16le"}));
  EXPECT_EQ(found.frames[0], 12);
  EXPECT_EQ(decode_errors(destination), "");
  // The user's bundle is only read.
  EXPECT_TRUE(fs::exists(bundle / "frame-000042.png"));
  EXPECT_EQ(temp.staging_folders(), 0u);
}

TEST_F(NativeFFmpeg, TheChosenProgramMustBeAnExecutableFFmpeg) {
  fs::path plain = temp.path() / "ffmpeg-copy";
  fs::copy_file(kFFmpeg, plain);
  // The content is that of the real FFmpeg; only the missing execute permission can cause the
  // refusal.
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  fs::path script = temp.path() / "not-ffmpeg";
  // This one runs and exits with 0, so it can be refused only for what it prints.
  write_text(script, "#!/bin/sh\necho 'hello from a script'\n");
  fs::path empty = temp.path() / "empty";
  write_text(empty, "");
  struct Case {
    fs::path program;
    std::string message;
  };
  const std::vector<Case> cases = {
      {plain, "Select an executable FFmpeg file."},
      {script, "The selected program is not FFmpeg. Choose an FFmpeg executable."},
      {empty, "Invalid FFmpeg executable size."},
      {temp.path(), "Invalid FFmpeg executable size."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // One answer is enough, since each of these programs is refused before a destination is asked
    // for.
    host.shell().queue_dialog_answer(c.program.string());
    Json answer = host.call("ffmpeg_choose_capture", {{"format", "avi"}, {"video", Animation::get().video()}}, "main", kMainPage);
    EXPECT_EQ(answer, Json({{"error", c.message}}));
    host.shell().take_dialogs();
    EXPECT_EQ(temp.staging_folders(), 0u);  // the capture folder went with the failure
    EXPECT_TRUE(idle());
  }
}

TEST_F(NativeFFmpeg, AProgramSwappedAfterItWasChosenIsNeverRun) {
  // A working pass-through, so the encode could succeed if the change went unnoticed.
  fs::path program = wrapper("ffmpeg", "exec " + std::string(kFFmpeg) + " \"$@\"");
  fs::path marker = temp.path() / "the swapped program ran";
  std::string id = captured(program, temp.path() / "swap.mkv");
  // The replacement also works as FFmpeg but leaves a marker first, so even a single start of it,
  // such as a version question, would show.
  write_text(program, "#!/bin/sh\ntouch " + quoted(marker) + "\nexec " + kFFmpeg + " \"$@\"\n");
  EXPECT_EQ(exporter.command("ffmpeg_encode", id), Json({{"error", "The selected FFmpeg executable changed."}}));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(temp.staging_folders(), 0u);
  // The failed encode has dropped the job, so there is nothing left to publish.
  EXPECT_EQ(exporter.command("ffmpeg_publish", id), Json({{"error", "No matching FFmpeg output is ready."}}));
  EXPECT_TRUE(idle());
}

TEST_F(NativeFFmpeg, ExistingFilesAreNeverOverwritten) {
  fs::path existing = temp.path() / "kept.mkv";
  write_text(existing, "the user's own file", fs::perms::owner_read | fs::perms::owner_write);
  Json chosen = exporter.choose_capture("matroska", kFFmpeg, existing);
  EXPECT_EQ(chosen, Json({{"error", "Choose a new file name. Existing files are preserved."}}));
  // No file of this name exists, so the extension alone is refused.
  EXPECT_EQ(exporter.choose_capture("matroska", kFFmpeg, temp.path() / "clip.mp4"),
            Json({{"error", "Choose a destination with a .mkv extension."}}));

  // Another program creates the destination after it was chosen.
  fs::path later = temp.path() / "later.MKV";
  // The upper-case extension of later.MKV is accepted for Matroska.
  std::string id = captured(kFFmpeg, later);
  ASSERT_EQ(exporter.command("ffmpeg_encode", id), Json({{"ok", nullptr}}));
  // Placed between encode and publish, where the check made at choosing time can no longer help:
  // the publish itself must refuse to replace the file.
  write_text(later, "made meanwhile", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(exporter.command("ffmpeg_publish", id),
            Json({{"error", "The destination now exists. Choose a new filename. The existing file was preserved."}}));
  const std::string kept = "the user's own file";
  EXPECT_EQ(read_bytes(existing), shell::Bytes(kept.begin(), kept.end()));
  EXPECT_EQ(read_bytes(later).size(), std::string("made meanwhile").size());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(temp.path())) names.push_back(entry.path().filename());
  // A directory iterator gives no fixed order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept.mkv", "later.MKV", "tmp"}));  // no temporary file left
  EXPECT_EQ(temp.staging_folders(), 0u);
}

// Lets writes of this process stop at a size, as on a full disk: a write
// past it fails with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft one
  // again without privileges. Child processes started meanwhile inherit the limit.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // By default this signal ends the process at the first write past the limit; ignored, it lets
    // the write fail with an error that the host can report.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back before the handler. The other way round, a write by another thread in
    // between could still meet the low limit and end the process.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

TEST_F(NativeFFmpeg, AFullDiskFailsTheEncodeOrThePublishAndLeavesNothing) {
  const char* full = "The file is too large for this disk.";
  // A format that FFmpeg streams to the host, which writes the staged output.
  std::string id = captured(kFFmpeg, temp.path() / "full.mov", "quickTime");
  {
    // Set only after the sound and frames were stored, so the 4,096 bytes apply to the encode and
    // not to the capture. The block ends before the checks, which run without the limit.
    FileSizeLimit limit(4096);
    EXPECT_EQ(exporter.command("ffmpeg_encode", id), Json({{"error", full}}));
  }
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_TRUE(idle());

  // That a new capture is accepted here also shows that the failed export gave up its claim.
  id = captured(kFFmpeg, temp.path() / "full.mkv");
  ASSERT_EQ(exporter.command("ffmpeg_encode", id), Json({{"ok", nullptr}}));
  {
    // This time the encode finished without a limit, so the staged file is complete and the
    // failure falls on the publish.
    FileSizeLimit limit(4096);
    Json answer = exporter.command("ffmpeg_publish", id);
    EXPECT_EQ(answer, Json({{"error", std::string("Could not write \"full.mkv\". ") + full}}))
        << "the message names the chosen file, not the temporary one that is gone";
  }
  EXPECT_FALSE(fs::exists(temp.path() / "full.mkv"));
  // Counts every entry, so a leftover temporary file would be noticed whatever its name.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);  // only "tmp"
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_TRUE(idle());
}

TEST_F(NativeFFmpeg, ACrashingFFmpegFailsTheEncode) {
  // $$ is the script's own process id, so the host sees a program that wrote some output and then
  // died from a signal, with no exit code of its own.
  fs::path crashing = wrapper("crashing-ffmpeg", "printf 'partial'\nkill -SEGV $$");
  std::string id = captured(crashing, temp.path() / "crash.mkv");
  EXPECT_EQ(exporter.command("ffmpeg_encode", id), Json({{"error", "FFmpeg did not finish successfully."}}));
  // The second way to fail: no output and an ordinary exit with status 1.
  fs::path failing = wrapper("failing-ffmpeg", "exit 1");
  id = captured(failing, temp.path() / "crash.mp4", "hevc");
  // The encoder probe of a HEVC export passes through the real FFmpeg.
  EXPECT_EQ(exporter.command("ffmpeg_encode", id),
            Json({{"error", "FFmpeg could not encode HEVC MP4. Confirm it supports libx265 and, for audio, AAC in MP4."}}));
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_TRUE(idle());
}

TEST_F(NativeFFmpeg, CancellingMidEncodeLeavesNoFileAndNoProcess) {
  fs::path pid_file = temp.path() / "pid";
  // exec keeps the process id, so the number written to the file is also that of the sleep, and
  // the test can watch the very process that has to end.
  fs::path slow = wrapper("slow-ffmpeg", "echo $$ > " + quoted(pid_file) + "\nprintf 'partial output'\nexec sleep 30");
  fs::path destination = temp.path() / "cancelled.mkv";
  std::string id = captured(slow, destination);

  shell::CommandCall encode;
  encode.name = "ffmpeg_encode";
  encode.window_label = "main";
  encode.args = {{"id", id}};
  auto responder = std::make_shared<RecordingResponder>();
  // Sent without waiting for the answer, because the cancel has to arrive while this command is
  // still running.
  host.shell().call(std::move(encode), responder);
  // The shell creates the file before echo fills it, so its existence alone is not enough: the
  // test could read an empty id.
  ASSERT_TRUE(host.shell().pump_until([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; },
                                      std::chrono::seconds(20)));
  shell::Bytes pid_text = read_bytes(pid_file);
  pid_t child = std::stoi(std::string(pid_text.begin(), pid_text.end()));
  // Signal 0 delivers nothing and only asks whether the process exists.
  EXPECT_EQ(kill(child, 0), 0);  // FFmpeg runs
  EXPECT_EQ(exporter.command("ffmpeg_cancel", id), Json({{"ok", nullptr}}));
  // The wait of 20 s is shorter than the script's sleep of 30 s, so the encode cannot pass by
  // simply running out.
  ASSERT_TRUE(host.shell().pump_until([&] { return responder->done(); }, std::chrono::seconds(20)));
  EXPECT_EQ(responder->answer(), Json({{"error", "FFmpeg export cancelled."}}));
  // A process that has ended but was not waited for still counts as existing, so this fails until
  // the host has reaped it.
  EXPECT_EQ(kill(child, 0), -1);  // ended and reaped
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_EQ(exporter.command("ffmpeg_publish", id), Json({{"error", "No matching FFmpeg output is ready."}}));
  EXPECT_TRUE(idle());
}

// Makes this process the reaper of the processes its children leave behind,
// so that a test can wait for a stray grandchild and learn how it ended.
class AdoptedStrays {
 public:
  AdoptedStrays() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~AdoptedStrays() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

pid_t pid_in(const fs::path& file) {
  shell::Bytes text = read_bytes(file);
  // The empty file gives -1, which expect_group_killed rejects. Passed on to waitpid, -1 would
  // mean any child.
  return text.empty() ? -1 : std::stoi(std::string(text.begin(), text.end()));
}

// The stray was killed (it would otherwise sleep on and end by itself), and
// nothing is left in the group that `leader` led.
void expect_group_killed(pid_t leader, pid_t stray) {
  ASSERT_GT(leader, 0);
  ASSERT_GT(stray, 0);
  int status = 0;
  // Possible only while AdoptedStrays is in force, since the stray is a grandchild. It also has to
  // come before the group check, because an unreaped process still belongs to its group.
  ASSERT_EQ(waitpid(stray, &status, 0), stray);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  // A negative number addresses the whole process group; ESRCH then means that no member is left.
  EXPECT_EQ(kill(-leader, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(NativeFFmpeg, AnFFmpegWhoseChildHoldsItsOutputEndsOnTimeWithItsWholeGroup) {
  // Must be in force before a script exits, because an orphan gets its new parent at that moment.
  AdoptedStrays adopted;
  fs::path leader = temp.path() / "leader", stray = temp.path() / "stray";
  // The background sleep inherits the script's standard output and stays in its process group. The
  // output therefore remains open after the script has exited, and a reader waiting for its end
  // would wait up to 30 s.
  const std::string leave_a_child = "echo $$ > " + quoted(leader) + "\nsleep 30 &\necho $! > " + quoted(stray);
  // The encode: FFmpeg writes a little, exits 0 and leaves the child holding its standard output.
  fs::path encoding = wrapper("encoding-ffmpeg", leave_a_child + "\nprintf 'partial'\nexit 0");
  std::string id = captured(encoding, temp.path() / "stray.mkv");
  {
    std::lock_guard lock(state().mutex);
    // Shortens the deadline of this one job. It has to happen after the capture has created the
    // job and before the encode starts.
    state().pending_job->encode_time = std::chrono::seconds(2);
  }
  // The script itself exited with 0, yet the answer is a time-out: the encode is not over while
  // something still holds the output.
  EXPECT_EQ(exporter.command("ffmpeg_encode", id), Json({{"error", "FFmpeg export timed out."}}));
  expect_group_killed(pid_in(leader), pid_in(stray));
  EXPECT_FALSE(fs::exists(temp.path() / "stray.mkv"));
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_TRUE(idle());

  // A cancel ends the same encode at once, long before its 60 s deadline.
  fs::remove(leader);
  // Both files of the first round must go, or the wait below would end at once with the ids of
  // processes that are already dead.
  fs::remove(stray);
  id = captured(encoding, temp.path() / "stray.mkv");
  shell::CommandCall encode;
  encode.name = "ffmpeg_encode";
  encode.window_label = "main";
  encode.args = {{"id", id}};
  auto responder = std::make_shared<RecordingResponder>();
  host.shell().call(std::move(encode), responder);
  // The script writes this file after the leader's, so once it has content both ids can be read.
  ASSERT_TRUE(host.shell().pump_until([&] { return fs::exists(stray) && fs::file_size(stray) > 0; }, std::chrono::seconds(20)));
  EXPECT_EQ(exporter.command("ffmpeg_cancel", id), Json({{"ok", nullptr}}));
  ASSERT_TRUE(host.shell().pump_until([&] { return responder->done(); }, std::chrono::seconds(20)));
  EXPECT_EQ(responder->answer(), Json({{"error", "FFmpeg export cancelled."}}));
  expect_group_killed(pid_in(leader), pid_in(stray));
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_TRUE(idle());

  // The version probe of the set-up, which waits 5 s.
  fs::remove(leader);
  fs::remove(stray);
  fs::path probed = temp.path() / "probed-ffmpeg";
  // Not made with wrapper, which would pass the version question on to the real FFmpeg. The reply
  // and the exit status are in order here, so only the held output can make the set-up fail.
  write_text(probed, "#!/bin/sh\n" + leave_a_child + "\necho 'ffmpeg version 9'\nexit 0\n");
  host.shell().queue_dialog_answer(probed.string());
  EXPECT_EQ(host.call("ffmpeg_choose_capture", {{"format", "matroska"}, {"video", Animation::get().video()}}, "main", kMainPage),
            Json({{"error", "FFmpeg export timed out."}}));
  host.shell().take_dialogs();
  expect_group_killed(pid_in(leader), pid_in(stray));
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_TRUE(idle());
}

TEST_F(NativeFFmpeg, FoldersOfKilledExportsAreRemovedByTheNextCapture) {
  const fs::path tmp = temp.path() / "tmp";
  // Left by an export that was killed: nobody holds it any more.
  fs::create_directories(tmp / "tavrin-ffmpeg-Kil1ed");
  // With a file inside, the folder disappears only if its contents are removed too.
  write_text(tmp / "tavrin-ffmpeg-Kil1ed/frame-000001.png", "frame");
  // Another running instance's capture, which it holds.
  fs::create_directories(tmp / "tavrin-ffmpeg-Runs01");
  int held = ::open((tmp / "tavrin-ffmpeg-Runs01").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A flock belongs to the open file and not to the process, so a lock taken here conflicts with
  // the host's own attempt although both run in one process. This is how the test can play another
  // instance.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  // Not named as this program names its folders.
  fs::create_directories(tmp / "tavrin-ffmpeg-notes");

  std::string id = captured(kFFmpeg, temp.path() / "next.mkv");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(tmp)) names.insert(entry.path().filename());
  std::string made;  // the new capture's folder
  for (const auto& name : names) {
    // If more than one unexpected folder is left, only the last is kept in `made`, and the
    // comparison of the whole set fails.
    if (name != "tavrin-ffmpeg-Runs01" && name != "tavrin-ffmpeg-notes") made = name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"tavrin-ffmpeg-Runs01", "tavrin-ffmpeg-notes", made}));
  // The prefix has 14 characters and the ending 6, which makes 20. "notes" has only 5, so that
  // folder does not have the form and is left alone.
  ASSERT_TRUE(made.starts_with("tavrin-ffmpeg-") && made.size() == 20 && made != "tavrin-ffmpeg-Kil1ed") << made;
  // The new capture is held too: another export does not take it for a leftover.
  int mine = ::open((tmp / made).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // LOCK_NB makes the attempt fail at once instead of waiting for the capture to let go.
  EXPECT_EQ(flock(mine, LOCK_EX | LOCK_NB), -1);
  ::close(mine);
  EXPECT_EQ(exporter.command("ffmpeg_cancel", id), Json({{"ok", nullptr}}));
  // The cancel removes its own folder and leaves the one that is still locked by someone else.
  EXPECT_FALSE(fs::exists(tmp / made));
  EXPECT_TRUE(fs::exists(tmp / "tavrin-ffmpeg-Runs01"));
  ::close(held);
}

TEST_F(NativeFFmpeg, AMatroskaFileLastsAsLongAsItsFramesAndSound) {
  // 48 frames at 24 fps with two seconds of sound, from an extracted bundle.
  fs::path bundle = temp.path() / "bundle";
  fs::create_directories(bundle);
  const auto& animation = Animation::get();
  for (std::uint32_t i = 0; i < 48; ++i) {
    // Reuses the 12 pictures four times over to fill 48 frames.
    const shell::Bytes& frame = animation.frames[i % Animation::kFrames];
    std::ofstream(bundle / ffmpeg::frame_file_name(1 + i), std::ios::binary)
        .write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  }
  // 96,000 samples at 48,000 a second last 2 s, just as 48 frames at 24 fps do, so neither stream
  // should outlast the other.
  shell::Bytes wav = Animation::wav_bytes(96'000, 2);
  std::ofstream(bundle / "audio.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  Json video = animation.video();
  video["frameCount"] = 48;
  Json audio = animation.audio();
  audio["end"] = 96'000;
  audio["frames"] = 96'000;
  Json manifest = {{"version", 1}, {"kind", "tavrin-ffmpeg-inputs"}, {"video", video}, {"audio", audio},
                   {"notice", "Extract to an empty folder."}, {"remembered", false}};
  write_text(bundle / "ffmpeg.json", manifest.dump(2), fs::perms::owner_read | fs::perms::owner_write);
  fs::path destination = temp.path() / "two-seconds.mkv";
  Json info = choose_with_answers(host, "ffmpeg_choose", Json::object(),
                                  {(bundle / "ffmpeg.json").string(), kFFmpeg, destination.string()});
  ASSERT_TRUE(info["ok"].is_object()) << info;
  std::string id = info["ok"]["id"];
  ASSERT_EQ(exporter.command("ffmpeg_encode", id), Json({{"ok", nullptr}}));
  ASSERT_EQ(exporter.command("ffmpeg_publish", id), Json({{"ok", nullptr}}));

  Probe found = probe(destination);
  ASSERT_EQ(found.frames.size(), 2u);
  EXPECT_EQ(found.frames[0], 48);
  EXPECT_GT(found.frames[1], 0);
  // Exact, unlike the margin of 0.1 s used for all formats together.
  EXPECT_DOUBLE_EQ(found.duration, 2.0);
  // Reads the length stored for each stream, since the length of the whole file would not show
  // that one of them is shorter.
  CommandOutput streams = run_tool("ffprobe -v error -show_entries stream_tags=DURATION -of csv=p=0 " + quoted(destination));
  EXPECT_EQ(streams.text, "00:00:02.000000000\n00:00:02.000000000\n");
}

TEST_F(NativeFFmpeg, OneExportAtATimeAndPushesInOrder) {
  // Leaves the capture without input, because the pushes themselves are under test here.
  std::string id = exporter.choose_capture("matroska", kFFmpeg, temp.path() / "a.mkv")["ok"]["id"];
  // A second export waits for the first to end, whichever window asks.
  EXPECT_EQ(exporter.choose_capture("avi", kFFmpeg, temp.path() / "b.avi"),
            Json({{"error", "An FFmpeg export already owns this window."}}));
  host.shell().take_dialogs();
  const auto& animation = Animation::get();
  // Sound comes first, then frames from the first number on, each once.
  EXPECT_EQ(exporter.push_frame(id, 1, animation.frames[0]), Json({{"error", "Invalid, out-of-order or over-budget desktop PNG frame."}}));
  // Has one channel, while the capture was announced with two.
  EXPECT_EQ(exporter.push_audio(id, Animation::wav_bytes(Animation::kSamples, 1)),
            Json({{"error", "Invalid, duplicate or out-of-order desktop WAV input."}}));
  shell::Bytes bad_header = animation.wav;
  // In a WAV header the sample rate starts at byte 24, lowest byte first. 48,000 is 0xBB80, so the
  // field now reads 0xBB44 while the length of the data stays right.
  bad_header[24] = 0x44;  // 44,100 Hz
  EXPECT_EQ(exporter.push_audio(id, bad_header), Json({{"error", "Expected the canonical Tavrin 48 kHz PCM16 WAV header."}}));
  // Accepted after three refusals: a refused push must leave the job usable and the order
  // unchanged.
  EXPECT_EQ(exporter.push_audio(id, animation.wav), Json({{"ok", nullptr}}));
  EXPECT_EQ(exporter.push_audio(id, animation.wav), Json({{"error", "Invalid, duplicate or out-of-order desktop WAV input."}}));
  EXPECT_EQ(exporter.push_frame(id, 2, animation.frames[1]), Json({{"error", "Invalid, out-of-order or over-budget desktop PNG frame."}}));
  shell::Bytes trailing = animation.frames[0];
  // One byte after the end of the PNG is enough to have the frame refused.
  trailing.push_back(0);
  EXPECT_EQ(exporter.push_frame(id, 1, trailing), Json({{"error", "Invalid, out-of-order or over-budget desktop PNG frame."}}));
  // The same number is accepted now, so the refused attempt did not use it up.
  EXPECT_EQ(exporter.push_frame(id, 1, animation.frames[0]), Json({{"ok", nullptr}}));
  EXPECT_EQ(exporter.push_frame(id, 1, animation.frames[0]), Json({{"error", "Invalid, out-of-order or over-budget desktop PNG frame."}}));
  // An empty number and a missing one are told apart, each with its own message.
  EXPECT_EQ(host.call_raw("ffmpeg_push_frame", animation.frames[1], {{"x-tavrin-job", id}, {"x-tavrin-frame", ""}}),
            Json({{"error", "cannot parse integer from empty string"}}));
  EXPECT_EQ(host.call_raw("ffmpeg_push_frame", animation.frames[1], {{"x-tavrin-job", id}}), Json({{"error", "Missing capture frame."}}));
  // The leading plus sign is accepted, and the value 2 is the next number in order.
  EXPECT_EQ(host.call_raw("ffmpeg_push_frame", animation.frames[1], {{"x-tavrin-job", id}, {"x-tavrin-frame", "+2"}}),
            Json({{"ok", nullptr}}));
  // An incomplete capture cannot be encoded, and is gone after trying.
  EXPECT_EQ(exporter.command("ffmpeg_encode", id), Json({{"error", "Desktop capture is incomplete."}}));
  // 3 would be the next number in order, so only the closed capture explains the refusal.
  EXPECT_EQ(exporter.push_frame(id, 3, animation.frames[2]), Json({{"error", "Desktop capture is closed."}}));
  // Cancelling a job that has already ended is no error, so a caller need not know whether it
  // still exists.
  EXPECT_EQ(exporter.command("ffmpeg_cancel", id), Json({{"ok", nullptr}}));
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_TRUE(idle());
}

TEST_F(NativeFFmpeg, CancelDropsAChosenJobWithItsCapturedFrames) {
  std::string id = captured(kFFmpeg, temp.path() / "dropped.mkv");
  EXPECT_EQ(temp.staging_folders(), 1u);
  // An id that matches no job gets the same good answer, but the count below shows that the real
  // capture was not touched.
  EXPECT_EQ(exporter.command("ffmpeg_cancel", "00000000-0000-4000-8000-000000000000"), Json({{"ok", nullptr}}));
  EXPECT_EQ(temp.staging_folders(), 1u);
  EXPECT_EQ(exporter.command("ffmpeg_publish", id), Json({{"error", "No matching FFmpeg output is ready."}}));
  EXPECT_EQ(exporter.command("ffmpeg_cancel", id), Json({{"ok", nullptr}}));
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_EQ(exporter.command("ffmpeg_encode", id), Json({{"error", "No matching FFmpeg inputs are ready."}}));
  // Closing a dialog ends the set-up without a job.
  host.shell().queue_dialog_answer(std::nullopt);
  // The missing answer stands for a dialog closed by the user. The reply is a null result and not
  // an error, so callers must tell it from a chosen job.
  EXPECT_EQ(host.call("ffmpeg_choose_capture", {{"video", Animation::get().video()}}, "main", kMainPage), Json({{"ok", nullptr}}));
  EXPECT_EQ(temp.staging_folders(), 0u);
  EXPECT_TRUE(idle());
}

}  // namespace
}  // namespace tavrin::testing
