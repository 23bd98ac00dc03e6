// A child program started from an open descriptor of its file (never from a
// path that could be swapped meanwhile), with its arguments as a vector and
// no shell, standard input and error on the null device and standard output
// on a pipe to this process. The child leads a process group of its own, so
// whatever it starts is ended with it: the group is killed while the leader
// is still unreaped (its id cannot be reused before), and the owner's
// destructor kills and reaps a child that is still there.
#pragma once

#include <atomic>
#include <optional>
#include <span>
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
  // number), without waiting and without reaping it; nullopt while it runs.
  // Throws OsError.
  std::optional<int> poll();
  // Sends SIGKILL to the child's whole process group, also after the child
  // itself has ended; nothing once it has been reaped.
  void kill();
  // Waits for the end and reaps the child; answers the exit code as `poll`
  // does. Throws OsError.
  int wait();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  UniqueFd output_;
  std::optional<int> status_;
  bool reaped_ = false;
};

// Reads what a pipe holds into `buffer`, waiting while it is empty until
// bytes arrive, the pipe ends (0) or `stop` is set (nullopt, seen within
// 25 ms), so that a reader never outlives the wait of whoever stops it,
// even while a stray process still holds the pipe's other end. Throws OsError.
std::optional<std::size_t> read_unless_stopped(int fd, std::span<char> buffer, const std::atomic<bool>& stop);

// The temporary folder of the system (TMPDIR, else /tmp).
std::string temporary_folder();
// Creates a new folder "<parent>/<prefix>" + six letters and digits, trying
// other names while one exists; answers its path. Throws OsError.
std::string create_unique_folder(const std::string& parent, const std::string& prefix);
// Removes a folder by path with everything in it, never following a link; failures are ignored.
void remove_folder_quietly(const std::string& path);

}  // namespace tavrin::platform
