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

extern char** environ;

namespace {

using Json = nlohmann::json;

class Driver {
 public:
  Driver() {
    int to_child[2], from_child[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(from_child), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    char* argv[] = {const_cast<char*>(TAVRIN_COMMAND_DRIVER), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, TAVRIN_COMMAND_DRIVER, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    in_ = fdopen(to_child[1], "w");
    out_ = fdopen(from_child[0], "r");
  }
  ~Driver() {
    if (in_) fclose(in_);
    int status = 0;
    waitpid(pid_, &status, 0);
    if (out_) fclose(out_);
  }
  Json send(const Json& line) { return send_text(line.dump()); }
  Json send_text(const std::string& text) {
    std::fputs((text + "\n").c_str(), in_);
    std::fflush(in_);
    std::string answer;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') answer.push_back(static_cast<char>(c));
    return Json::parse(answer);
  }
  int finish() {
    fclose(in_);
    in_ = nullptr;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

const std::string kPage = "tavrin://localhost/index.html";

TEST(CommandDriver, AnswersOneLinePerInputLineInOrder) {
  Driver driver;
  EXPECT_EQ(driver.send({{"windows", true}}), Json({{"ok", {"main"}}}));
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "documentation_window"}, {"args", Json::object()}}),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(driver.send({{"windows", true}}), Json({{"ok", {"documentation", "main"}}}));
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "desktop_update_check"},
                         {"args", {{"includePrereleases", false}}}}),
            Json({{"error", "This command is not available in this build yet."}}));
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "no_such_command"}, {"args", Json::object()}}),
            Json({{"error", "Command no_such_command not found"}}));
  EXPECT_EQ(driver.send({{"window", "main"}, {"url", kPage}, {"command", "ffmpeg_push_frame"}, {"body", "iVBORw=="},
                         {"headers", {{"x-tavrin-job", "j"}, {"x-tavrin-frame", "1"}}}}),
            Json({{"error", "This command is not available in this build yet."}}));
  EXPECT_EQ(driver.send({{"dialog", nullptr}}), Json({{"ok", nullptr}}));
  EXPECT_EQ(driver.send({{"wait", 5}}), Json({{"ok", nullptr}}));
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
  EXPECT_EQ(driver.send({{"events", true}}),
            Json({{"ok", {{{"name", "script-panel-closed"}, {"to", "*"}, {"payload", session}}}}}));
  EXPECT_EQ(driver.send({{"events", true}}), Json({{"ok", Json::array()}}));
}

TEST(CommandDriver, ServesTheEmbeddedFrontEndLikeTheAssetScheme) {
  Driver driver;
  Json page = driver.send({{"asset", "/"}});
  EXPECT_EQ(page["status"], 200);
  EXPECT_EQ(page["contentType"], "text/html; charset=utf-8");
  const std::string policy = page["headers"]["Content-Security-Policy"];
  EXPECT_EQ(policy.rfind("default-src 'self'; script-src 'self' 'sha256-", 0), 0u) << policy;
  EXPECT_NE(policy.find("; connect-src ipc: ipc://localhost; object-src 'none'; frame-src 'none'; base-uri 'none'"),
            std::string::npos);
  EXPECT_EQ(page["sha256"].get<std::string>().size(), 64u);
  EXPECT_EQ(driver.send({{"asset", "/no/such/file"}})["sha256"], page["sha256"]);
  EXPECT_EQ(driver.send({{"asset", "/docs/"}})["status"], 200);
}

}  // namespace
