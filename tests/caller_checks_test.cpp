/*
 * Checks which window and which page may call each command, and the exact sentence a wrong caller
 * gets. A call carries a window label and a page address; most tests send it through a fresh Host
 * and compare the whole JSON answer, while the last two ask the session and origin checks
 * directly. The sentences are compared word for word, so a changed wording in a command must be
 * changed here too.
 */
#include <gtest/gtest.h>

#include "host_harness.h"
#include "main/caller_checks.h"
#include "main/dispatcher.h"

namespace tavrin::testing {
namespace {

// A session in the usual UUID form, 36 characters long. The session tests below derive their wrong
// lengths from it.
const std::string kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Paired with the label "main", this address leaves the page's origin as the only reason for a
// refusal.
const std::string kOutside = "https://example.com/page.html";

// One call and its full expected answer. `window` and `url` are set separately, so a row can have
// the right label on a wrong page or the reverse.
struct Case {
  std::string command;
  Json args;
  std::string window;
  std::string url;
  Json expected;  // {"error": ...} or {"ok": ...}
};


TEST(CallerChecks, EachCommandRefusesTheWrongCallerWithItsSentence) {
  const std::string docs = "tavrin://localhost/docs/index.html";
  const std::string panel = "script-panel-" + kSession;
  // Rows from "documentation" or the script panel use the application's own pages, so what they
  // test is the label; rows from "main" with a foreign address test the origin. A few rows pass
  // the caller check and show it by a later answer: ffmpeg_encode from the main page gets as far
  // as looking for its inputs, and project_operation from the documentation window gets as far as
  // its missing argument. A port or a user name in the address is enough to be refused.
  const std::vector<Case> cases = {
      // FFmpeg: the label first, then the page origin.
      {"ffmpeg_choose", {{"format", "matroska"}}, "documentation", docs,
       error("FFmpeg export is available in the main editor.")},
      {"ffmpeg_encode", {{"id", "x"}}, "main", kOutside, error("FFmpeg export is available in the main editor.")},
      {"ffmpeg_cancel", {{"id", "x"}}, panel, kMainPage, error("FFmpeg export is available in the main editor.")},
      {"ffmpeg_encode", {{"id", "0c8e4a52-4f7b-4d8e-9a51-2b7d0c6f1e3a"}}, "main", kMainPage,
       error("No matching FFmpeg inputs are ready.")},
      // Themes and updates.
      {"desktop_theme_catalog", {{"folder", nullptr}}, "main", kOutside,
       error("Themes can only be configured from the local main editor.")},
      {"desktop_theme_select", {{"folder", nullptr}, {"name", nullptr}}, "documentation", docs,
       error("Themes can only be configured from the local main editor.")},
      {"desktop_update_check", {{"includePrereleases", false}}, "main", "tavrin://localhost:8080/index.html",
       error("Updates belong to the local editor.")},
      {"desktop_update_install", {{"ticket", "t"}}, "main", "tavrin://user@localhost/index.html",
       error("Updates belong to the local editor.")},
      {"desktop_update_check", {{"includePrereleases", true}}, "main", kMainPage,
       Json({{"ok", {{"installed", "0.2.3"}, {"latest", nullptr}, {"ticket", nullptr},
                     {"unavailable", "Install a packaged Tavrin Animator release to use automatic updates."}}}})},
      // Plug-ins and fonts.
      {"desktop_plugins_discover", {{"folder", nullptr}}, "documentation", docs,
       error("Plugins can only be configured from the main editor.")},
      {"desktop_plugins_choose_folder", Json::object(), panel, kMainPage,
       error("Plugins can only be configured from the main editor.")},
      {"desktop_plugins_choose_folder", Json::object(), "main", kOutside,
       error("Plugins can only be configured from the main editor.")},
      {"desktop_plugins_discover", {{"folder", "plugins"}}, "main", kOutside,
       error("Plugins can only be configured from the main editor.")},
      {"installed_font_families", Json::object(), "main", "http://tavrin.localhost/index.html",
       error("Installed fonts are available only to the local editor.")},
      {"installed_font_families", Json::object(), panel, kMainPage,
       error("Installed fonts are available only to the local editor.")},
      // Project audio: the page address is read with the label.
      {"project_audio_read", {{"owner", {{"project", "/p.tvn"}, {"path", "assets/a.wav"}}}}, "documentation", docs,
       error("Project audio storage belongs to the main editor.")},
      {"project_audio_read", {{"owner", {{"project", "/p.tvn"}, {"path", "assets/a.wav"}}}}, "main", kOutside,
       error("Project audio storage belongs to the main editor.")},
      {"project_audio_write", Json::object(), "main", kMainPage, error("Expected a binary audio upload.")},
      // Windows.
      {"script_panel_window", {{"session", kSession}, {"action", "open"}}, "documentation", docs,
       error("Invalid script panel session")},
      {"script_panel_window", {{"session", kSession}, {"action", "open"}}, "main", kOutside,
       error("Script windows belong to the local editor")},
      {"documentation_window", Json::object(), panel, kMainPage,
       error("Documentation windows belong to the local editor")},
      {"documentation_window", Json::object(), "main", kOutside,
       error("Documentation windows belong to the local editor")},
      // Project folders check no label, only that the page is the application's own.
      {"project_operation", {{"request", {{"op", "list"}}}}, "main", kOutside,
       error("Project folders are available only to the local editor.")},
      {"project_operation", {{"request", {{"op", "list"}}}}, "documentation", docs, error("Missing argument")},
  };
  for (const auto& c : cases) {
    // A new host for every row, so that no window or other state from one call can change the
    // answer to the next.
    Host host;
    EXPECT_EQ(host.call(c.command, c.args, c.window, c.url), c.expected) << c.command << " from " << c.window << " at " << c.url;
  }
}

TEST(CallerChecks, ARefusedCommandTouchesNothing) {
  Host host;
  // An answer lies ready, so that a dialog opened by mistake would have one to take and would then
  // show up in take_dialogs().
  host.shell().queue_dialog_answer("/tmp/chosen");
  EXPECT_EQ(host.call("script_panel_window", {{"session", kSession}, {"action", "open"}}, "main", kOutside),
            error("Script windows belong to the local editor"));
  // The arguments are valid and would open a panel window for the main page. Only "main" may exist
  // after the refusal, with no dialog shown and no event sent.
  EXPECT_EQ(host.shell().window_labels(), std::vector<std::string>{"main"});
  EXPECT_TRUE(host.shell().take_dialogs().empty());
  EXPECT_TRUE(host.shell().take_events().empty());
}

TEST(CallerChecks, AnUnreadablePageAddressAnswersTheShellError) {
  Host host;
  shell::CommandCall call;
  call.name = "desktop_update_check";
  call.window_label = "main";
  // The call has no address but an error that tells why. That error must come back as it is, not
  // the command's own "Updates belong to the local editor."
  call.page_url.reset();
  call.page_url_error = "The calling page's address cannot be read.";
  call.args = {{"includePrereleases", false}};
  // The window has to go before the call is sent; while it exists, the harness could supply an
  // address and the error would not be reached.
  host.shell().destroy_window("main");  // nothing to fill the address from
  EXPECT_EQ(host.send(call), error("The calling page's address cannot be read."));
}

TEST(ScriptSessions, AcceptExactly36HexDigitsAndHyphensOfEitherCase) {
  // Only the length and the characters count, not where the hyphens stand, which is why 36 hyphens
  // pass. The refused ones are 35 and 37 characters long, or have the right length with one "g" or
  // "_" in them, or are empty.
  const std::vector<std::pair<std::string, bool>> cases = {
      {kSession, true},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
      {"------------------------------------", true},
      {kSession.substr(1), false},
      {kSession + "0", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950g", false},
      {"0f8fad5b_d9cb-469f-a165-70867728950e", false},
      {"", false},
  };
  for (const auto& [session, valid] : cases) EXPECT_EQ(app::is_script_session(session), valid) << session;
}

TEST(PageOrigin, OnlyTheApplicationsOwnOriginIsLocal) {
  // Scheme and host are compared without regard to case, and path, query and fragment play no
  // part. A port, even 443, or user information makes the origin a foreign one, as does the right
  // host under another scheme.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"tavrin://localhost/index.html", true},
      {"tavrin://localhost/index.html#script-panel=abc", true},
      {"TAVRIN://LOCALHOST/docs/index.html?x=1", true},
      {"tavrin://localhost:443/index.html", false},
      {"tavrin://a:b@localhost/index.html", false},
      {"tavrin://example.com/index.html", false},
      {"http://localhost/index.html", false},
      {"https://tavrin.localhost/index.html", false},
      {"about:blank", false},
      {"file:///index.html", false},
  };
  for (const auto& [url, local] : cases) {
    // No window label is set: this check reads the address alone, and commands that care about the
    // label must check it themselves.
    shell::CommandCall call;
    call.page_url = url;
    EXPECT_EQ(app::check_local_app_origin(call), local) << url;
  }
}

}  // namespace
}  // namespace tavrin::testing
