/*
 * Starts a program with fork and fexecve and follows it to its end. The constructor makes two
 * pipes: one carries the child's output, the other an errno if the setup or the exec fails. The
 * second closes by itself on a successful exec, so a single read tells the parent how the start
 * went. Afterwards `poll` looks without reaping, `kill` signals the group and `wait` reaps, after
 * which `kill` does nothing. Helpers for stoppable pipe reads and for temporary folders follow.
 */
#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace tavrin::platform {
namespace {

// Follows the shell's convention: an exit with 3 gives 3, a death by SIGKILL (9) gives 137.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

// In the forked child: only async-signal-safe calls until the program starts.
[[noreturn]] void start_in_child(int program, char* const* argv, const char* folder, int null_fd, int output,
                                 int report) {
  setpgid(0, 0);  // also done by the parent: whichever runs first makes the group
  // The signal mask survives an exec, so signals blocked in the parent would stay blocked in the
  // program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // An exec resets handlers but keeps ignored signals ignored, so a parent that ignores SIGPIPE
  // would pass that on.
  struct sigaction dflt{};
  dflt.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dflt, nullptr);
  sigaction(SIGXFSZ, &dflt, nullptr);
  int error = 0;
  // The copies made by dup2 do not carry close-on-exec, so 0, 1 and 2 stay open in the program.
  if (dup2(null_fd, 0) < 0 || dup2(output, 1) < 0 || dup2(null_fd, 2) < 0) error = errno;
  if (!error && chdir(folder) != 0) error = errno;
  if (!error) {
    // Nothing of this process reaches the program but its own file, which a
    // script's interpreter reads through /proc/self/fd.
    syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
    fcntl(program, F_SETFD, 0);
    // The parent's read waits for this pipe to end, which a successful exec brings about by
    // closing it.
    fcntl(report, F_SETFD, FD_CLOEXEC);
    fexecve(program, argv, environ);
    error = errno;
  }
  (void)!write(report, &error, sizeof error);
  // Unlike exit, this runs no exit handlers and flushes no buffers copied from the parent.
  _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  // Built before the fork, because allocating in the child of a threaded process may deadlock.
  std::vector<std::string> words;
  words.push_back(options.name);
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  // The pointers are taken once `words` is complete; growing it later could move the strings.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd) throw OsError(errno);
  int out[2], report[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw OsError(errno);
  UniqueFd out_read(out[0]), out_write(out[1]);
  if (pipe2(report, O_CLOEXEC) != 0) throw OsError(errno);
  UniqueFd report_read(report[0]), report_write(report[1]);

  pid_t pid = fork();
  if (pid < 0) throw OsError(errno);
  if (pid == 0) {
    start_in_child(options.program, argv.data(), options.working_folder.c_str(), null_fd.get(), out_write.get(),
                   report_write.get());
  }
  pid_ = pid;
  setpgid(pid, pid);  // fails harmlessly once the child has started its program
  // While the parent held its own write ends, neither pipe would ever come to an end for its
  // reader.
  report_write.reset();
  out_write.reset();
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  // A whole int is the child's errno; an end without bytes means the program started. The
  // destructor does not run for a constructor that throws, so the failed child is reaped here.
  if (got == static_cast<ssize_t>(sizeof error)) {
    wait();
    throw OsError(error);
  }
  output_ = std::move(out_read);
}

ChildProcess::~ChildProcess() {
  if (reaped_ || pid_ < 0) return;
  kill();
  try {
    wait();
  } catch (const OsError&) {
  }
}

UniqueFd ChildProcess::take_output() { return std::move(output_); }

std::optional<int> ChildProcess::poll() {
  if (status_) return status_;
  // Zeroed because waitid with WNOHANG also succeeds when nothing has ended, leaving `si_pid` at
  // 0.
  siginfo_t info{};
  int done;
  do {
    // WNOWAIT leaves the ended child unreaped, so its id still names its group.
    done = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (done < 0 && errno == EINTR);
  if (done < 0) throw OsError(errno);
  if (info.si_pid == 0) return std::nullopt;
  status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  return status_;
}

void ChildProcess::kill() {
  if (reaped_) return;
  ::killpg(pid_, SIGKILL);
}

int ChildProcess::wait() {
  if (reaped_) return *status_;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) throw OsError(errno);
  reaped_ = true;
  status_ = exit_code_of(status);
  return *status_;
}

std::optional<std::size_t> read_unless_stopped(int fd, std::span<char> buffer, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    pollfd ready{fd, POLLIN, 0};
    int count = ::poll(&ready, 1, 25);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw OsError(errno);
    // A timeout leads back to the loop's condition, which is where `stop` is noticed.
    if (count == 0) continue;
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) throw OsError(errno);
    return static_cast<std::size_t>(got);
  }
  return std::nullopt;
}

std::string temporary_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string create_unique_folder(const std::string& parent, const std::string& prefix) {
  for (int attempt = 0;; ++attempt) {
    std::string path = parent + "/" + prefix + random_alphanumeric(6);
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    // mkdir fails on an existing entry, so a returned folder is new; 101 names are tried at most.
    if (errno != EEXIST || attempt >= 100) throw OsError(errno);
  }
}

void remove_folder_quietly(const std::string& path) {
  // "/tmp/a" opens "/tmp" and removes "a" in it; a path without a slash is left alone.
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return;
  try {
    UniqueFd parent = open_folder(slash == 0 ? "/" : path.substr(0, slash));
    remove_tree_at(parent.get(), path.substr(slash + 1));
  } catch (const std::exception&) {
  }
}

}  // namespace tavrin::platform
