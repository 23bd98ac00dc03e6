/*
 * Drives window opening and closing through a Host, whose shell records events and focus calls and
 * whose clock moves only when a test advances it. Script panels and the documentation window open
 * once and are focused after that; a panel holds a close request for four seconds, the
 * documentation window does not. The main window's close passes through two gates, the page's
 * unsaved-work guard first and a running encode second. Tests of the second gate set the FFmpeg
 * state directly, without starting an encoder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host_harness.h"
#include "native_ffmpeg/ffmpeg_state.h"

namespace tavrin::testing {
namespace {

const std::string kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The window label is the prefix plus the session; events carry the bare session as payload. It is
// built from kSession, which must stay defined above it.
const std::string kPanel = "script-panel-" + kSession;
const Json kOk = {{"ok", nullptr}};

Json panel(Host& host, const std::string& action, const std::string& session = kSession) {
  return host.call("script_panel_window", {{"session", session}, {"action", action}});
}

// Turns events into "name:payload" text for comparison. It works only for string payloads; any
// other type makes the JSON conversion throw.
std::vector<std::string> names(const std::vector<shell::RecordedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) out.push_back(event.name + ":" + event.payload.get<std::string>());
  return out;
}

TEST(ScriptPanelWindow, OpensOneWindowPerSessionAndFocusesItAfterwards) {
  Host host;
  EXPECT_EQ(panel(host, "open"), kOk);
  auto config = host.shell().window_config(kPanel);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->page, "index.html#script-panel=" + kSession);
  EXPECT_LE(config->min_width, config->width);
  EXPECT_LE(config->min_height, config->height);
  EXPECT_EQ(host.shell().focus_count(kPanel), 0);
  EXPECT_EQ(panel(host, "open"), kOk);
  EXPECT_EQ(panel(host, "focus"), kOk);
  // Opening the window did not count as a focus; the repeated "open" and the "focus" make two.
  EXPECT_EQ(host.shell().focus_count(kPanel), 2);
  EXPECT_EQ(host.shell().window_labels().size(), 2u);
  EXPECT_EQ(panel(host, "resize"), Json({{"error", "Unknown script panel action"}}));
}

TEST(ScriptPanelWindow, ActionsOnAClosedSession) {
  Host host;
  EXPECT_EQ(panel(host, "focus"), Json({{"error", "Script panel is closed"}}));
  // The same action on an open panel gives "Unknown script panel action", so whether the panel
  // exists is decided before the action is looked at.
  EXPECT_EQ(panel(host, "resize"), Json({{"error", "Script panel is closed"}}));
  // Closing is idempotent: the wanted end state already holds.
  EXPECT_EQ(panel(host, "close"), kOk);
  // One character short, so the session fails its format check and no window opens.
  EXPECT_EQ(panel(host, "open", kSession.substr(1)), Json({{"error", "Invalid script panel session"}}));
  EXPECT_EQ(host.shell().window_labels().size(), 1u);
}

TEST(ScriptPanelWindow, CloseFromTheMainPageDestroysAtOnceWithoutACloseRequest) {
  Host host;
  panel(host, "open");
  EXPECT_EQ(panel(host, "close"), kOk);
  EXPECT_FALSE(host.shell().has_window(kPanel));
  // The complete list: no "script-panel-close-requested" comes before the closed event, since the
  // main page itself asked for the close.
  EXPECT_EQ(names(host.shell().take_events()), std::vector<std::string>{"script-panel-closed:" + kSession});
}

TEST(ScriptPanelWindow, ACloseRequestIsHeldAnnouncedOnceAndEndsFourSecondsLater) {
  Host host;
  panel(host, "open");
  host.shell().request_close(kPanel);
  host.shell().request_close(kPanel);  // a second click changes nothing
  EXPECT_TRUE(host.shell().has_window(kPanel));
  EXPECT_EQ(names(host.shell().take_events()), std::vector<std::string>{"script-panel-close-requested:" + kSession});
  // "open" during the delay only focuses the closing window.
  EXPECT_EQ(panel(host, "open"), kOk);
  EXPECT_EQ(host.shell().focus_count(kPanel), 1);
  // 3999 ms leaves the window open and 1 ms more ends it, which pins the delay at exactly 4000 ms.
  host.shell().advance_clock(std::chrono::milliseconds(3999));
  EXPECT_TRUE(host.shell().has_window(kPanel));
  host.shell().advance_clock(std::chrono::milliseconds(1));
  EXPECT_FALSE(host.shell().has_window(kPanel));
  EXPECT_EQ(names(host.shell().take_events()), std::vector<std::string>{"script-panel-closed:" + kSession});
  // A new window for the session can open at once, with a fresh record.
  EXPECT_EQ(panel(host, "open"), kOk);
  host.shell().request_close(kPanel);
  // A record left over from the first window would count this request as already announced, and
  // the list would be empty.
  EXPECT_EQ(names(host.shell().take_events()), std::vector<std::string>{"script-panel-close-requested:" + kSession});
}

TEST(ScriptPanelWindow, WhenTheCloseEventCannotBeSentTheWindowGoesAtOnce) {
  Host host;
  panel(host, "open");
  host.shell().set_emit_failure(true);
  // The delay gives the page time to react to the event. With no event delivered there is nothing
  // to wait for, so the clock is not advanced here.
  host.shell().request_close(kPanel);
  EXPECT_FALSE(host.shell().has_window(kPanel));
}

TEST(DocumentationWindow, OpensOnceThenFocuses) {
  Host host;
  EXPECT_EQ(host.call("documentation_window"), kOk);
  auto config = host.shell().window_config("documentation");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->page, "docs/index.html");
  EXPECT_EQ(config->title, "Documentation \xC2\xB7 Tavrin Animator");
  EXPECT_LE(config->min_width, config->width);
  EXPECT_LE(config->min_height, config->height);
  EXPECT_EQ(host.call("documentation_window"), kOk);
  EXPECT_EQ(host.shell().focus_count("documentation"), 1);
  // Closing it never touches FFmpeg and sends nothing.
  host.shell().request_close("documentation");
  EXPECT_FALSE(host.shell().has_window("documentation"));
  EXPECT_TRUE(host.shell().take_events().empty());
}

// Stands in for the encoder by setting the state that the close handler reads. The helpers lock
// the mutex for each change, and each test gets a fresh Host.
class MainWindowClose : public ::testing::Test {
 protected:
  ffmpeg::FFmpegState& ffmpeg() { return host.states().get<ffmpeg::FFmpegState>(); }
  void start_encode() {
    std::lock_guard lock(ffmpeg().mutex);
    ffmpeg().running_id = "job-1";
    ffmpeg().running_cancel = std::make_shared<std::atomic<bool>>(false);
  }
  // Leaves running_id set: a job counts as running through running_cancel, so resetting that alone
  // lets the close go on.
  void end_encode() {
    std::lock_guard lock(ffmpeg().mutex);
    ffmpeg().running_cancel.reset();
  }
  Host host;
};

TEST_F(MainWindowClose, ClosesAtOnceWithNoExportRunning) {
  host.shell().request_close("main");
  EXPECT_FALSE(host.shell().has_window("main"));
  EXPECT_EQ(host.shell().exit_code(), 0);
}

TEST_F(MainWindowClose, IsHeldWhileAnEncodeRunsAndFollowsItsEnd) {
  start_encode();
  // Shares the flag with the state, so the load below sees what the close handler stored in it.
  auto cancel = ffmpeg().running_cancel;
  host.shell().request_close("main");
  host.shell().request_close("main");  // held again; no second wait
  EXPECT_TRUE(host.shell().has_window("main"));
  EXPECT_TRUE(cancel->load());
  EXPECT_TRUE(ffmpeg().closing);
  // The hold has no time limit of its own: ten seconds pass and the window waits on, because the
  // encode has not ended.
  host.shell().advance_clock(std::chrono::seconds(10));
  EXPECT_TRUE(host.shell().has_window("main"));
  end_encode();
  // The end of the encode does not close the window by itself; the held close notices it once the
  // clock moves, here within 25 ms.
  host.shell().advance_clock(std::chrono::milliseconds(25));
  EXPECT_FALSE(host.shell().has_window("main"));
}

TEST_F(MainWindowClose, APendingJobDoesNotHoldTheCloseAndIsDroppedWithItsStaging) {
  auto staging = std::filesystem::temp_directory_path() / "tavrin-window-test-staging";
  std::filesystem::create_directories(staging);
  auto claim = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(ffmpeg().mutex);
    ffmpeg().pending_job = std::make_unique<ffmpeg::FfmpegJob>();
    ffmpeg().pending_job->id = "job-2";
    // The staging folder's path is what the close needs to delete the folder, so a real one is
    // created above.
    ffmpeg().pending_job->capture = ffmpeg::CaptureRecord{0, staging.string(), 0, false};
    ffmpeg().claim = claim;
  }
  host.shell().request_close("main");
  EXPECT_FALSE(host.shell().has_window("main"));
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_FALSE(ffmpeg().pending_job);
  // A set-up in progress is told to stop and loses its claim.
  EXPECT_FALSE(ffmpeg().claim);
  // The state has dropped its pointer by now; the test's own copy keeps the flag alive to show
  // that it was set before being let go.
  EXPECT_TRUE(claim->load());
}

TEST_F(MainWindowClose, TakesTheSecondaryWindowsWithIt) {
  host.call("documentation_window");
  panel(host, "open");
  // This label is the bare prefix with no session after it. Its handler refuses to close, and the
  // event list below must still name only the real panel.
  host.shell().set_window_url("script-panel-", "tavrin://localhost/index.html#script-panel=");
  host.shell().add_window_event_handler("script-panel-", [](shell::WindowEvent& event) {
    if (event.kind() == shell::WindowEventKind::CloseRequested) event.prevent_close();
  });
  host.shell().set_window_url("scripts", "tavrin://localhost/index.html");  // not a secondary window label
  // Empties the record, so the later list holds only what the main window's close caused.
  host.shell().take_events();
  host.shell().request_close("main");
  EXPECT_FALSE(host.shell().has_window("documentation"));
  // The script window holds its close and goes after the delay.
  EXPECT_TRUE(host.shell().has_window(kPanel));
  // "scripts" shares its first letters with the panel prefix but does not match it, so the close
  // must leave it alone.
  EXPECT_TRUE(host.shell().has_window("scripts"));
  EXPECT_EQ(names(host.shell().take_events()), std::vector<std::string>{"script-panel-close-requested:" + kSession});
  host.shell().advance_clock(std::chrono::seconds(4));
  EXPECT_FALSE(host.shell().has_window(kPanel));
}

TEST_F(MainWindowClose, WithUnsavedWorkTheCloseIsHeldAndThePageAskedUntilItLetsGo) {
  // Calls the guard command as the given window from the main page's address. Taking Json for
  // `unsaved` lets the test send a wrong type as well.
  auto guard = [&](Json unsaved, const std::string& window = "main") {
    return host.call("main_window_close_guard", {{"unsaved", std::move(unsaved)}}, window, kMainPage);
  };
  EXPECT_EQ(guard(true), kOk);
  start_encode();
  host.shell().request_close("main");
  host.shell().request_close("main");  // each request asks again; the page decides
  EXPECT_TRUE(host.shell().has_window("main"));
  auto events = host.shell().take_events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& event : events) {
    EXPECT_EQ(event.name, "main-window-close-requested");
    EXPECT_EQ(event.to, "main");
  }
  // Asking the user comes before anything else: the encode was not touched.
  EXPECT_FALSE(ffmpeg().running_cancel->load());
  end_encode();
  // The argument's type and the calling window are both checked: a string is not read as a
  // boolean, and another window cannot release the main one.
  EXPECT_EQ(guard("no")["error"], "invalid args `unsaved` for command `main_window_close_guard`: invalid type: string, expected a boolean");
  EXPECT_EQ(guard(false, "documentation")["error"], "Only the local main editor guards its window's close.");
  EXPECT_TRUE(host.shell().has_window("main"));
  EXPECT_EQ(guard(false), kOk);
  host.shell().request_close("main");
  EXPECT_FALSE(host.shell().has_window("main"));
  EXPECT_EQ(host.shell().exit_code(), 0);
}

TEST_F(MainWindowClose, APageThatCannotBeAskedDoesNotKeepTheWindow) {
  // The same guard that holds the close above. Since the event cannot be sent, the page could
  // never answer, and holding on would leave a window that cannot be closed.
  host.call("main_window_close_guard", {{"unsaved", true}}, "main", kMainPage);
  host.shell().set_emit_failure(true);
  host.shell().request_close("main");
  EXPECT_FALSE(host.shell().has_window("main"));
}

TEST_F(MainWindowClose, AVetoedCloseLeavesExportsPossible) {
  start_encode();
  host.shell().request_close("main");  // held for the encode, which is told to stop
  EXPECT_TRUE(ffmpeg().closing);
  // Set after the close was already held, so the guard has to be asked again when the held close
  // returns, not only at the first request.
  EXPECT_EQ(host.call("main_window_close_guard", {{"unsaved", true}}, "main", kMainPage), kOk);
  end_encode();
  // The held close comes back once the encode has ended; the page asks the
  // user about unsaved work, and the user keeps the window.
  host.shell().advance_clock(std::chrono::milliseconds(25));
  EXPECT_TRUE(host.shell().has_window("main"));
  auto events = host.shell().take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "main-window-close-requested");
  // A new export is not refused as if the window were still closing.
  host.shell().queue_dialog_answer(std::nullopt);
  EXPECT_EQ(host.call("ffmpeg_choose", {{"format", "matroska"}}, "main", kMainPage), Json({{"ok", nullptr}}));
}

// The three answers are 2 for no job, 1 for a job told to stop by this call, and 0 for one that
// had been told already. Cancelling only asks: the job still counts as active afterwards, which is
// why a close has to wait for its end.
TEST(FFmpegState, CancelAnswersTellWhatTheCloseMustDo) {
  ffmpeg::FFmpegState state;
  EXPECT_EQ(ffmpeg::cancel_active_ffmpeg_job(state), 2);
  EXPECT_FALSE(state.closing);
  state.running_id = "a";
  state.running_cancel = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(ffmpeg::cancel_active_ffmpeg_job(state), 1);
  EXPECT_EQ(ffmpeg::cancel_active_ffmpeg_job(state), 0);
  EXPECT_TRUE(state.running_cancel->load());
  EXPECT_TRUE(ffmpeg::is_ffmpeg_job_active(state));
}

}  // namespace
}  // namespace tavrin::testing
