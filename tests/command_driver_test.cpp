// The command driver's line protocol, which host integration tests rely on.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "driver_process.h"


namespace {

using Json = nlohmann::json;
using Driver = tavrin::testing::DriverProcess;


// Sent as the caller's address. It has the application's own origin, so the commands below get
// past their origin checks.
const std::string kPage = "tavrin://localhost/index.html";

// A single driver process serves the whole test, so its state carries over: the window opened by
// the second request appears in the answer to the third.
TEST(CommandDriver, AnswersOneLinePerInputLineInOrder) {
  Driver driver;
  EXPECT_EQ(driver.send({{"windows", true}}), Json({{"ok", {"main"}}}));
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "documentation_window"}, {"args", Json::object()}}),
            Json({{"ok", nullptr}}));
  // "documentation" is listed before "main" although it was opened later, so the list does not
  // follow the order of opening.
  EXPECT_EQ(driver.send({{"windows", true}}), Json({{"ok", {"documentation", "main"}}}));
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "desktop_update_check"},
                         {"args", {{"includePrereleases", false}}}}),
            Json({{"ok", {{"installed", "0.2.3"}, {"latest", nullptr}, {"ticket", nullptr},
                          {"unavailable", "Install a packaged Tavrin Animator release to use automatic updates."}}}}));
  // An unknown command is an ordinary error answer; the driver goes on reading.
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "no_such_command"}, {"args", Json::object()}}),
            Json({{"error", "Command no_such_command not found"}}));
  // A binary command takes `body` and `headers` in place of `args`. The job header must be a UUID,
  // so "j" is refused for its form, whether or not any job exists.
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "ffmpeg_push_frame"}, {"body", "iVBORw=="},
                         {"headers", {{"x-tavrin-job", "j"}, {"x-tavrin-frame", "1"}}}}),
            Json({{"error", "invalid UUID: expected 32 hexadecimal digits in groups of 8-4-4-4-12 joined by \"-\""}}));
  // Requests that only steer the driver answer too, with null, so a caller can read exactly one
  // line for each line it writes.
  EXPECT_EQ(driver.send({{"dialog", nullptr}}), Json({{"ok", nullptr}}));
  EXPECT_EQ(driver.send({{"wait", 5}}), Json({{"ok", nullptr}}));
  // Sent as raw text, since a Json value could not be malformed. The line gets an error answer and
  // does not end the driver, which still exits with 0 below.
  EXPECT_TRUE(driver.send_text("not json").contains("error"));
  EXPECT_EQ(driver.finish(), 0);
}

TEST(CommandDriver, RecordsHostEventsUntilTheyAreTaken) {
  const std::string session = "0f8fad5b-d9cb-469f-a165-70867728950e";
  Driver driver;
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "script_panel_window"},
                         {"args", {{"session", session}, {"action", "open"}}}}),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "script_panel_window"},
                         {"args", {{"session", session}, {"action", "close"}}}}),
            Json({{"ok", nullptr}}));
  // Opening the panel recorded no event and closing it recorded one, addressed to "*" with the
  // session as payload.
  EXPECT_EQ(driver.send({{"events", true}}),
            Json({{"ok", {{{"name", "script-panel-closed"}, {"to", "*"}, {"payload", session}}}}}));
  // Reading the events also removes them, so a second request finds an empty list.
  EXPECT_EQ(driver.send({{"events", true}}), Json({{"ok", Json::array()}}));
}

TEST(CommandDriver, ServesTheEmbeddedFrontEndLikeTheAssetScheme) {
  Driver driver;
  Json page = driver.send({{"asset", "/"}});
  EXPECT_EQ(page["status"], 200);
  EXPECT_EQ(page["contentType"], "text/html; charset=utf-8");
  const std::string policy = page["headers"]["Content-Security-Policy"];
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. It stops where the digest begins, because that value changes with the page's scripts.
  EXPECT_EQ(policy.rfind("default-src 'self'; script-src 'self' 'sha256-", 0), 0u) << policy;
  EXPECT_NE(policy.find("; connect-src ipc: ipc://localhost; object-src 'none'; frame-src 'none'; base-uri 'none'"),
            std::string::npos);
  // 32 bytes written as hexadecimal digits.
  EXPECT_EQ(page["sha256"].get<std::string>().size(), 64u);
  // An unknown path falls back to the start page; equal hashes show that the same body was served.
  EXPECT_EQ(driver.send({{"asset", "/no/such/file"}})["sha256"], page["sha256"]);
  EXPECT_EQ(driver.send({{"asset", "/docs/"}})["status"], 200);
}

}  // namespace
