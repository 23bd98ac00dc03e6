/*
 * Covers what exists before the user does anything: the states and handlers that configure_app
 * puts into the builder, and the context that describes the main window, its security policy and
 * its permissions. The context is built both directly and on a separate thread, where a failure
 * has to end the process. The later tests drive a Host through its command calls to check that
 * granted commands are answered and that the headless clipboard keeps, replaces and refuses data.
 */
#include <gtest/gtest.h>

#include "config/app_context.h"
#include "desktop_themes/desktop_theme_state.h"
#include "desktop_update/desktop_updates_state.h"
#include "host_harness.h"
#include "main/projects_state.h"
#include "main/window_events.h"
#include "native_ffmpeg/ffmpeg_state.h"

namespace tavrin::testing {
namespace {

TEST(StartUp, RegistersItsStatesAndHandlersWithTheShell) {
  shell::AppBuilder builder;
  app::configure_app(builder);
  EXPECT_TRUE(builder.command_handler());
  EXPECT_TRUE(builder.window_event_handler());
  auto& states = *builder.states();
  EXPECT_TRUE(states.has<themes::DesktopTheme>());
  EXPECT_TRUE(states.has<updates::DesktopUpdates>());
  EXPECT_TRUE(states.has<projects::Projects>());
  EXPECT_TRUE(states.has<ffmpeg::FFmpegState>());
  EXPECT_TRUE(states.has<app::MainWindowCloseGuard>());
  EXPECT_FALSE(states.get<app::MainWindowCloseGuard>().unsaved);
  EXPECT_TRUE(states.get<projects::Projects>().folders.empty());
  EXPECT_FALSE(states.get<ffmpeg::FFmpegState>().closing);
  // configure_app has already registered a Projects state, so a second one of the same type has to
  // throw instead of replacing the first.
  EXPECT_THROW(builder.manage(std::make_shared<projects::Projects>(), "Projects"), std::logic_error);
}

TEST(StartUp, TheContextIsBuiltOnItsOwnThread) {
  auto assets = TestAssets::pages();
  auto context = app::build_context_on_thread(assets.table());
  EXPECT_EQ(context.identity.product_name, "Tavrin Animator");
  EXPECT_EQ(context.identity.version, "0.2.3");
  // Compares addresses: the context points at the caller's table and holds no copy, so `assets`
  // must outlive `context`.
  EXPECT_EQ(context.assets, &assets.table());
}

TEST(StartUp, AContextBuilderFailureEndsTheProcessWithCode101) {
  auto assets = TestAssets::pages();
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. Both the
  // exit code and the text on standard error must match; death by a signal, as after an uncaught
  // exception, would fail.
  EXPECT_EXIT(app::build_context_on_thread(assets.table(),
                                           [](const shell::AssetTable&) -> config::AppContext {
                                             throw std::runtime_error("broken");
                                           }),
              ::testing::ExitedWithCode(101), "failed during its creation");
}

TEST(Context, DefinesTheFramelessMainWindow) {
  auto assets = TestAssets::pages();
  auto context = config::build_context(assets.table());
  ASSERT_EQ(context.windows.size(), 1u);
  const auto& main = context.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "Tavrin Animator");
  EXPECT_LE(main.min_width, main.width);
  EXPECT_LE(main.min_height, main.height);
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.file_drop_enabled);
  EXPECT_EQ(context.plugins, Json({{"updater", {{"pubkey", ""}, {"requireSignedVersion", true}}}}));
}

TEST(Context, SecurityPolicyAllowsOnlyOwnFilesThemesAndTheBridge) {
  // The whole string is compared, so even reordered directives or a changed space fail here. A new
  // source in the policy needs the same edit in this text.
  EXPECT_EQ(config::security_policy(),
            "default-src 'self'; script-src 'self'; "
            "style-src 'self' 'unsafe-inline' tavrin-theme: tavrin-theme://localhost; "
            "img-src 'self' data: blob: tavrin-theme: tavrin-theme://localhost; "
            "font-src 'self' tavrin-theme: tavrin-theme://localhost; "
            "connect-src ipc: ipc://localhost; object-src 'none'; frame-src 'none'; base-uri 'none'");
}

TEST(Context, GrantsOnlyBuiltinsTheShellAnswersAndOnlyToTheMainWindow) {
  Host host;
  const auto permissions = config::shell_permissions();
  for (const auto& [command, labels] : permissions.grants()) {
    EXPECT_EQ(labels, std::vector<std::string>{"main"}) << command;
    if (command == "plugin:window|close") continue;  // it ends the window; its own test covers it
    // Called without arguments, so a command may well answer with an error about them. Only "not
    // supported" fails, as it would mean a grant for something the shell has no handler for.
    const std::string answer = host.call(command).dump();
    EXPECT_EQ(answer.find("not supported"), std::string::npos) << command << " answers " << answer;
  }
  // The front end's own calls are among them.
  for (const auto* command : {"plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
                              "plugin:window|start_dragging", "plugin:window|is_maximized", "plugin:event|listen"}) {
    EXPECT_TRUE(permissions.allows(command, "main")) << command;
  }
}

TEST(Context, HeadlessClipboardGivesBackWhatWasWrittenAndRefusesAnEmptyWrite) {
  Host host;
  EXPECT_EQ(host.call("plugin:clipboard|read"), Json({{"ok", {{"types", Json::array()}}}}));
  host.call("plugin:clipboard|write", {{"text", "Layer 1"}, {"png", "iVBORw0KGgo="}, {"marker", "tab-7"}});
  const Json answer = host.call("plugin:clipboard|read")["ok"];
  EXPECT_EQ(answer["text"], "Layer 1");
  EXPECT_EQ(answer["marker"], "tab-7");
  // The 12 base64 characters end in one "=", so they decode to 4 groups of 3 bytes less 1, which
  // is 8.
  EXPECT_EQ(answer["image"], Json({{"type", "image/png"}, {"bytes", 8}, {"base64", "iVBORw0KGgo="}}));
  EXPECT_EQ(answer["types"].size(), 3u);
  // A later write replaces the whole offer.
  host.call("plugin:clipboard|write", {{"text", "only text"}});
  EXPECT_FALSE(host.call("plugin:clipboard|read")["ok"].contains("image"));
  // An object without any content and a field of the wrong type are refused with different
  // messages.
  EXPECT_NE(host.call("plugin:clipboard|write", Json::object()).dump().find("Nothing to put on the clipboard."), std::string::npos);
  EXPECT_NE(host.call("plugin:clipboard|write", {{"text", 5}}).dump().find("expected a string"), std::string::npos);
}

TEST(Context, HeadlessClipboardDecodesAPngAsTheDesktopDoesAndRefusesWhatItRefuses) {
  Host host;
  const Json refused = {{"error", "invalid args `png` for command `plugin:clipboard|write`: expected base64 image data"}};
  // In order: no data, padding alone, characters outside the alphabet, missing padding, stray bits
  // and a space inside. For the stray bits, the last character before "=" carries 2 unused bits
  // that must be zero: "o" is 101000 and passes, "p" is 101001 and does not.
  for (const char* text : {"", "==", "!!!!", "iVBORw0KGgo", "iVBORw0KGgp=", "iVBO Rw0KGgo="}) {
    EXPECT_EQ(host.call("plugin:clipboard|write", {{"png", text}}), refused) << text;
  }
  EXPECT_EQ(host.call("plugin:clipboard|read"), Json({{"ok", {{"types", Json::array()}}}})) << "a refused write leaves the clipboard as it was";
  // Twelve characters without padding give 9 bytes, so the count follows the decoded data and not
  // the text length.
  host.call("plugin:clipboard|write", {{"png", "iVBORw0KGgoA"}});
  EXPECT_EQ(host.call("plugin:clipboard|read")["ok"]["image"]["bytes"], 9);
}

}  // namespace
}  // namespace tavrin::testing
