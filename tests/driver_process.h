// The command driver as a child process speaking its JSON-lines protocol.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// POSIX leaves this declaration to the program; the constructor passes it on so that the child
// gets the test's environment.
extern char** environ;

namespace tavrin::testing {

using DriverJson = nlohmann::json;

class DriverProcess {
 public:
  DriverProcess() {
    int to_child[2], from_child[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(from_child), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    // Without this close the child would hold a writing end of its own input and would not see it
    // end when the test closes in_.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    char* argv[] = {const_cast<char*>(TAVRIN_COMMAND_DRIVER), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, TAVRIN_COMMAND_DRIVER, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    // The parent must drop its copy of the writing end, or read_line would wait forever instead of
    // meeting end of file once the driver exits.
    close(from_child[1]);
    in_ = to_child[1];
    out_ = fdopen(from_child[0], "r");
  }
  ~DriverProcess() {
    // Input is closed before the wait, since a driver still reading would otherwise not learn that
    // it should exit. Both steps are skipped after finish or kill_now.
    if (in_ >= 0) close(in_);
    if (pid_) waitpid(pid_, nullptr, 0);
    fclose(out_);
  }
  void write_text(const std::string& text) {
    // A pipe may take only part of the text, so the loop continues from the first unsent byte.
    for (std::size_t done = 0; done < text.size();) {
      ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return;  // the driver is gone
      done += static_cast<std::size_t>(n);
    }
  }
  std::optional<DriverJson> read_line() {
    std::string answer;
    // An int keeps EOF apart from the byte 0xFF.
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') answer.push_back(static_cast<char>(c));
    // A last line cut off before its newline is dropped, not parsed.
    if (c == EOF) return std::nullopt;
    return DriverJson::parse(answer);
  }
  DriverJson send(const DriverJson& line) { return send_text(line.dump()); }
  // A null answer means that the output ended before a full line came.
  DriverJson send_text(const std::string& text) {
    write_text(text + "\n");
    return read_line().value_or(DriverJson());
  }
  void write_line(const DriverJson& line) { write_text(line.dump() + "\n"); }
  // Closes the driver's input and answers its exit code.
  int finish() {
    close(in_);
    in_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill_now() {
    ::kill(pid_, SIGKILL);
    // Reaps the child; clearing pid_ then keeps the destructor from waiting again. out_ stays
    // open, so lines written before the kill can still be read.
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    close(in_);
    in_ = -1;
  }

 private:
  pid_t pid_ = 0;
  int in_ = -1;
  FILE* out_ = nullptr;
};

}  // namespace tavrin::testing
