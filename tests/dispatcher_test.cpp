/*
 * Checks how commands are routed, first through the lookups app::is_own_command and
 * app::runs_on_main_thread, then through calls sent to a Host. Each test after the first builds
 * its own Host, so none depends on calls made in another. A call goes in by name with JSON
 * arguments or raw bytes, and the JSON that comes back holds either "ok" with a value or "error"
 * with a sentence. Mostly that whole answer is compared, so a changed word in a message fails a
 * test. Where a refused call could have opened a window, the window labels are read afterwards as
 * well.
 */
#include <gtest/gtest.h>

#include "host_harness.h"
#include "main/dispatcher.h"

namespace tavrin::testing {
namespace {

// A new command belongs in this list, and in the condition below if it runs on the main thread.
TEST(Dispatcher, KnowsExactlyTheProgramsCommandNames) {
  const std::vector<std::string> own = {
      "project_operation", "project_audio_read", "project_audio_write", "ffmpeg_choose", "ffmpeg_choose_capture",
      "ffmpeg_push_frame", "ffmpeg_push_audio", "ffmpeg_encode", "ffmpeg_publish", "ffmpeg_cancel",
      "desktop_theme_catalog", "desktop_theme_choose_folder", "desktop_theme_select",
      "desktop_plugins_choose_folder", "desktop_plugins_discover", "installed_font_families",
      "desktop_update_check", "desktop_update_download", "desktop_update_install", "script_panel_window",
      "main_window_close_guard", "documentation_window"};
  for (const auto& name : own) EXPECT_TRUE(app::is_own_command(name)) << name;
  // Near misses show that names are matched whole and as written: a capital letter, a trailing
  // space, a bare prefix, the empty name and a shell builtin are all refused.
  for (const auto& name : {"Project_operation", "project_operation ", "ffmpeg", "", "plugin:window|close"}) {
    EXPECT_FALSE(app::is_own_command(name)) << name;
  }
  for (const auto& name : own) {
    // Four names are expected on the main thread and the rest off it. For example,
    // ffmpeg_push_frame must answer true and ffmpeg_push_audio false, so moving a command between
    // threads means changing this condition too.
    bool main_thread = name == "project_operation" || name == "ffmpeg_push_frame" || name == "ffmpeg_cancel" ||
                       name == "main_window_close_guard";
    EXPECT_EQ(app::runs_on_main_thread(name), main_thread) << name;
  }
}

TEST(Dispatcher, UnknownOrMisspeltNamesAreNotFound) {
  Host host;
  // The name is echoed untouched: the one with a trailing space gives two spaces before "not
  // found".
  for (const std::string name : {"Documentation_window", "documentation_window ", "open_everything"}) {
    EXPECT_EQ(host.call(name), Json({{"error", "Command " + name + " not found"}})) << name;
  }
  // Two of the names differ from documentation_window by one character, so a lenient match would
  // show up here as a second window.
  EXPECT_EQ(host.shell().window_labels(), std::vector<std::string>{"main"});
}

TEST(Dispatcher, ArgumentErrorsNameTheKeyAndTheCommandAndRunNoBody) {
  Host host;
  struct Case {
    std::string command;
    Json args;
    std::string message;
  };
  // The rows go from a missing key, through a wrong type, to the right type with a bad value, such
  // as "job-1" for a UUID. Where a row also passes a good argument, as with ticket "t" beside a
  // bad progress, the message has to single out the bad one. Nested mistakes are reported under
  // the outer key, so a missing firstNumber is an error of `video`.
  const std::vector<Case> cases = {
      {"ffmpeg_encode", Json::object(), "invalid args `id` for command `ffmpeg_encode`: command ffmpeg_encode missing required key id"},
      {"ffmpeg_encode", {{"id", 7}}, "invalid args `id` for command `ffmpeg_encode`: invalid type: number, expected a UUID string"},
      {"ffmpeg_cancel", {{"id", "job-1"}}, "invalid args `id` for command `ffmpeg_cancel`: invalid UUID: expected 32 hexadecimal digits in groups of 8-4-4-4-12 joined by \"-\""},
      {"ffmpeg_choose", {{"format", "QuickTime"}}, "invalid args `format` for command `ffmpeg_choose`: unknown variant `QuickTime`, expected one of `matroska`, `quickTime`, `avi`, `mpeg`, `hevc`"},
      {"ffmpeg_choose_capture", {{"video", {{"pattern", "frame-%06d.png"}}}}, "invalid args `video` for command `ffmpeg_choose_capture`: The field \"firstNumber\" is missing."},
      {"desktop_update_check", {{"includePrereleases", "yes"}}, "invalid args `includePrereleases` for command `desktop_update_check`: invalid type: string, expected a boolean"},
      {"desktop_theme_catalog", {{"folder", 3}}, "invalid args `folder` for command `desktop_theme_catalog`: invalid type: number, expected a string"},
      {"desktop_update_download", {{"ticket", "t"}, {"progress", "not a channel"}}, "invalid args `progress` for command `desktop_update_download`: expected a channel"},
      {"project_operation", {{"request", {{"project", "/a.tvn"}}}}, "invalid args `request` for command `project_operation`: missing field `op`"},
      {"project_operation", {{"request", {{"op", 1}}}}, "invalid args `request` for command `project_operation`: invalid type for field `op`: expected a string"},
      {"project_operation", {{"request", "commit"}}, "invalid args `request` for command `project_operation`: invalid type: expected a request object"},
      {"script_panel_window", {{"session", 1}, {"action", "open"}}, "invalid args `session` for command `script_panel_window`: invalid type: number, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host.call(c.command, c.args, "main", kMainPage), Json({{"error", c.message}})) << c.command;
  }
  // The script_panel_window row asks to "open" with a bad session; a body that ran in spite of the
  // error could have added a window.
  EXPECT_EQ(host.shell().window_labels(), std::vector<std::string>{"main"});
}

TEST(Dispatcher, OptionalArgumentsAcceptNullOrAbsence) {
  Host host;
  Json absent = host.call("desktop_plugins_discover", Json::object());
  // Stops here on an error answer, printing it, because the next line reads inside "ok".
  ASSERT_TRUE(absent.contains("ok")) << absent.dump();
  EXPECT_TRUE(absent["ok"]["folder"].get<std::string>().ends_with("/plugins"));
  // Null must give the same whole answer as leaving the key out, including the default folder
  // ending in "/plugins".
  EXPECT_EQ(host.call("desktop_plugins_discover", {{"folder", nullptr}}), absent);
}

TEST(Dispatcher, ProjectRequestsAreReadAsObjectsOrPositionalArrays) {
  Host host;
  // The extra key "unknown" must be ignored. Being refused for the unselected folder, not for an
  // argument, shows that the request was read successfully.
  const Json object = {{"op", "commit"}, {"project", "/p.tvn"}, {"path", "project.json"}, {"unknown", 1}};
  // Fields go by position here: the operation at index 0, the project at 1, the path at 3 and the
  // files at 6, with null holding the place of a field left out.
  const Json array = {"commit", "/p.tvn", nullptr, "project.json", "{}", nullptr,
                      {{{"path", "index.html"}, {"text", "<p>"}}}};
  const Json unselected = {{"error", "Project folder was not selected by the user"}};
  EXPECT_EQ(host.call("project_operation", {{"request", object}}), unselected);
  EXPECT_EQ(host.call("project_operation", {{"request", array}}), unselected);
  // The one entry at index 6 has a text but no path. The argument error comes back instead of the
  // folder refusal, so the request is read in full before the folder is checked.
  const Json bad_files = {"export-web-folder", "site", nullptr, nullptr, nullptr, nullptr, {{{"text", "x"}}}};
  EXPECT_EQ(host.call("project_operation", {{"request", bad_files}}),
            Json({{"error", "invalid args `request` for command `project_operation`: missing field `path` in an entry of `files`"}}));
}

TEST(Dispatcher, RawBodiesAndJsonPayloadsGoWhereTheyBelong) {
  Host host;
  // A JSON payload where bytes are expected reaches the body, which refuses it.
  for (const auto& [command, refusal] : {std::pair{"ffmpeg_push_frame", "Expected binary PNG input."},
                                         std::pair{"ffmpeg_push_audio", "Expected binary WAV input."}}) {
    // Built by hand because this call needs JSON arguments and headers together. With both headers
    // filled in, the refusal expected is the one about the body.
    shell::CommandCall call;
    call.name = command;
    call.window_label = "main";
    call.args = {{"frame", 1}};
    call.headers = {{"X-Tavrin-Job", "0c8e4a52-4f7b-4d8e-9a51-2b7d0c6f1e3a"}, {"x-tavrin-frame", "1"}};
    EXPECT_EQ(host.send(std::move(call)), Json({{"error", refusal}}));
  }
  // These are the first four bytes of the PNG signature. As bytes they pass the check that refused
  // the JSON above, and the call then fails because this host has started no capture.
  EXPECT_EQ(host.call_raw("ffmpeg_push_frame", {0x89, 'P', 'N', 'G'},
                          {{"x-tavrin-job", "0c8e4a52-4f7b-4d8e-9a51-2b7d0c6f1e3a"}, {"x-tavrin-frame", "1"}}),
            Json({{"error", "Desktop capture is closed."}}));
  // No headers are passed, so the refusal is about the missing owner and not about the three
  // bytes.
  EXPECT_EQ(host.call_raw("project_audio_write", {1, 2, 3}), Json({{"error", "Missing audio upload owner."}}));
  // A raw body where named arguments are expected is an argument error.
  EXPECT_EQ(host.call_raw("ffmpeg_encode", {1}),
            Json({{"error", "invalid args `id` for command `ffmpeg_encode`: expected a JSON object of arguments, found a raw body"}}));
}

TEST(Dispatcher, EveryCallIsAnsweredExactlyOnce) {
  Host host;
  // The names take different routes: a command run on the main thread, two that are not, and one
  // that does not exist. The id "x" is no UUID, so the first two end in an argument error.
  for (const std::string name : {"ffmpeg_cancel", "ffmpeg_encode", "documentation_window", "nope"}) {
    shell::CommandCall call;
    call.name = name;
    call.window_label = "main";
    call.args = {{"id", "x"}};
    // The test keeps its own reference to the responder so it can count answers after the shell
    // has been handed one.
    auto responder = std::make_shared<RecordingResponder>();
    host.shell().call(call, responder);
    host.shell().pump_until([&] { return responder->done(); }, std::chrono::seconds(5));
    // Waiting stops at the first answer, so the loop runs a little longer to let a second one
    // arrive and be counted. A call left unanswered for 5 seconds fails as well, with a count of
    // 0.
    host.shell().pump_for(std::chrono::milliseconds(20));
    EXPECT_EQ(responder->answers(), 1) << name;
  }
}

TEST(ShellCommands, OnlyTheMainWindowMayUseTheGrantedBuiltins) {
  Host host;
  host.shell().set_window_url("documentation", "tavrin://localhost/docs/index.html");
  // The order matters: the window starts unmaximized, the toggle answers null, and only the second
  // query shows its effect.
  EXPECT_EQ(host.call("plugin:window|is_maximized"), Json({{"ok", false}}));
  EXPECT_EQ(host.call("plugin:window|toggle_maximize"), Json({{"ok", nullptr}}));
  EXPECT_EQ(host.call("plugin:window|is_maximized"), Json({{"ok", true}}));
  EXPECT_EQ(host.call("plugin:app|version"), Json({{"ok", "0.2.3"}}));
  EXPECT_EQ(host.call("plugin:window|minimize", Json::object(), "documentation"),
            Json({{"error", "plugin:window|minimize not allowed on window \"documentation\""}}));
  EXPECT_EQ(host.call("plugin:event|listen", {{"event", "script-panel-closed"}, {"handler", 1}}, "documentation"),
            Json({{"error", "plugin:event|listen not allowed on window \"documentation\""}}));
  // Operations that change the window beyond the four granted ones are not granted at all.
  for (const std::string name : {"plugin:window|set_size", "plugin:window|set_position", "plugin:window|set_title",
                                 "plugin:webview|create_webview_window", "plugin:updater|check"}) {
    EXPECT_EQ(host.call(name), Json({{"error", name + " not allowed on window \"main\""}})) << name;
  }
}

TEST(ShellCommands, TheProgramRefusesTheDesktopTestsDialogAnswers) {
  // Only the automation build grants and offers it; the program's table and shells do neither.
  EXPECT_FALSE(config::shell_permissions().knows("plugin:automation|queue_dialog"));
  Host host;
  EXPECT_EQ(host.call("plugin:automation|queue_dialog", {{"path", "/tmp/chosen"}}),
            Json({{"error", "plugin:automation|queue_dialog not allowed on window \"main\""}}));
  // Calling the builtin directly goes around the permission answer checked above and shows that
  // the shell refuses by itself too.
  EXPECT_THROW(host.shell().automation_builtin("main", "queue_dialog", {{"path", nullptr}}), shell::CommandFailure);
}

TEST(ShellCommands, CloseRunsTheWindowsCloseHandling) {
  Host host;
  EXPECT_EQ(host.call("plugin:window|close"), Json({{"ok", nullptr}}));
  // Gives the loop time to finish the close before the labels and the exit code are read.
  host.shell().pump_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(host.shell().window_labels().empty());
  EXPECT_EQ(host.shell().exit_code(), 0);
}

TEST(Messages, NonAsciiTextReachesThePageUnchanged) {
  Host host;
  // The two escaped bytes are the UTF-8 form of a middle dot. Text decoded or encoded once too
  // often would differ here, while plain ASCII would hide it.
  const std::string title = "Script Editor \xC2\xB7 Tavrin Animator";
  EXPECT_EQ(host.call("script_panel_window", {{"session", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"action", "open"}}),
            Json({{"ok", nullptr}}));
  // The panel's label is "script-panel-" followed by the session passed to the call.
  auto config = host.shell().window_config("script-panel-0f8fad5b-d9cb-469f-a165-70867728950e");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->title, title);
}

}  // namespace
}  // namespace tavrin::testing
