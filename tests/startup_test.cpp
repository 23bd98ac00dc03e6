#include <gtest/gtest.h>

#include "config/app_context.h"
#include "desktop_themes/desktop_theme_state.h"
#include "desktop_update/desktop_updates_state.h"
#include "host_harness.h"
#include "main/projects_state.h"
#include "native_ffmpeg/ffmpeg_state.h"

namespace tavrin::testing {
namespace {

TEST(StartUp, RegistersWithTheShellInTheOrderTheRestReliesOn) {
  shell::AppBuilder builder;
  app::configure_app(builder);
  EXPECT_EQ(builder.registration_log(),
            (std::vector<std::string>{"plugin:updater", "state:DesktopTheme", "scheme:tavrin-theme",
                                      "state:DesktopUpdates", "window-event-handler", "state:Projects",
                                      "state:FFmpeg", "command-handler"}));
  auto& states = *builder.states();
  EXPECT_TRUE(states.has<themes::DesktopTheme>());
  EXPECT_TRUE(states.has<updates::DesktopUpdates>());
  EXPECT_TRUE(states.has<projects::Projects>());
  EXPECT_TRUE(states.has<ffmpeg::FFmpegState>());
  EXPECT_TRUE(states.get<projects::Projects>().folders.empty());
  EXPECT_FALSE(states.get<ffmpeg::FFmpegState>().closing);
  EXPECT_THROW(builder.manage(std::make_shared<projects::Projects>(), "Projects"), std::logic_error);
}

TEST(StartUp, TheContextIsBuiltOnItsOwnThread) {
  auto assets = TestAssets::pages();
  auto context = app::build_context_on_thread(assets.table());
  EXPECT_EQ(context.identity.product_name, "Tavrin Animator");
  EXPECT_EQ(context.identity.version, "0.2.3");
  EXPECT_EQ(context.assets, &assets.table());
}

TEST(StartUp, AContextBuilderFailureEndsTheProcessWithCode101) {
  auto assets = TestAssets::pages();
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
  EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1440, 960));
  EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(1000, 720));
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.file_drop_enabled);
  EXPECT_EQ(context.plugins, Json({{"updater", {{"pubkey", ""}, {"requireSignedVersion", true}}}}));
}

TEST(Context, SecurityPolicyAllowsOnlyOwnFilesThemesAndTheBridge) {
  EXPECT_EQ(config::security_policy(),
            "default-src 'self'; script-src 'self'; "
            "style-src 'self' 'unsafe-inline' tavrin-theme: tavrin-theme://localhost; "
            "img-src 'self' data: blob: tavrin-theme: tavrin-theme://localhost; "
            "font-src 'self' tavrin-theme: tavrin-theme://localhost; "
            "connect-src ipc: ipc://localhost; object-src 'none'; frame-src 'none'; base-uri 'none'");
}

TEST(Context, GrantsNinetySixBuiltinsToTheMainWindowOnly) {
  auto permissions = config::shell_permissions();
  EXPECT_EQ(permissions.grants().size(), 96u);
  for (const auto& [command, labels] : permissions.grants()) {
    EXPECT_EQ(labels, std::vector<std::string>{"main"}) << command;
  }
  for (const auto* command : {"plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
                              "plugin:window|start_dragging", "plugin:event|listen", "plugin:window|is_maximized"}) {
    EXPECT_TRUE(permissions.allows(command, "main")) << command;
    EXPECT_FALSE(permissions.allows(command, "documentation")) << command;
  }
  for (const auto& [command, labels] : permissions.grants()) {
    EXPECT_EQ(command.find("plugin:updater"), std::string::npos);
  }
}

}  // namespace
}  // namespace tavrin::testing
