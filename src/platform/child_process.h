// A child program started from an open descriptor of its file (never from a
// path that could be swapped meanwhile), with its arguments as a vector and
// no shell, standard input and error on the null device and standard output
// on a pipe to this process. Held through a pidfd; the owner's destructor
// kills and reaps a child that is still running.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tavrin::platform {

struct ChildOptions {
  int program = -1;                   // open (O_RDONLY) descriptor of the program file
  std::string name;                   // the program's own argv[0]
  std::vector<std::string> arguments;  // argv[1] onwards
  std::string working_folder;
};

class ChildProcess {
 public:
  // Throws OsError when the child cannot be made or its program cannot be started.
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The read end of the child's standard output, handed over once.
  UniqueFd take_output();
  // The exit code once the child has ended (a signal counts as 128 + its
  // number), without waiting; nullopt while it runs. Throws OsError.
  std::optional<int> poll();
  // Sends SIGKILL; a child that already ended is no error.
  void kill();
  // Waits for the end; answers the exit code as `poll` does. Throws OsError.
  int wait();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  UniqueFd pidfd_;
  UniqueFd output_;
  std::optional<int> status_;
};

// The temporary folder of the system (TMPDIR, else /tmp).
std::string temporary_folder();
// Creates a new folder "<parent>/<prefix>" + six letters and digits, trying
// other names while one exists; answers its path. Throws OsError.
std::string create_unique_folder(const std::string& parent, const std::string& prefix);
// Removes a folder by path with everything in it, never following a link; failures are ignored.
void remove_folder_quietly(const std::string& path);

}  // namespace tavrin::platform
