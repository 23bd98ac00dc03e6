/*
 * Wraps the Linux file calls so that descriptors have an owner and failed calls mostly arrive as
 * `OsError` with their errno. Many functions take an open folder and a name in it and refuse
 * links, so a caller can hold a folder and act inside it whatever happens to its path. Loops
 * around reads, writes and syncs finish partial transfers and repeat interrupted calls. Removal
 * combines the other parts: a folder is locked, compared by identity, listed, and emptied from the
 * inside out.
 */
#include "platform/files.h"

#include "platform/error_sentences.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tavrin::platform {
namespace {

// Uses the current errno, so it has to be called before anything else can change it.
[[noreturn]] void fail() { throw OsError(errno); }

EntryKind kind_of_mode(mode_t mode) {
  // Reachable with a mode from lstat or its like; stat follows the link and reports the target.
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

void random_bytes(unsigned char* out, std::size_t count) {
  if (RAND_bytes(out, static_cast<int>(count)) != 1) throw std::runtime_error("The system random source failed.");
}

}  // namespace

std::string error_text(int code) { return error_sentence(code); }

OsError::OsError(int code) : std::runtime_error(error_text(code)), code_(code) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is meant to keep.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() { reset(); }

// The caller has to close the returned descriptor; this object forgets it.
int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the number keeps a second reset from closing a descriptor that has since been given
  // the same number.
  fd_ = -1;
}

EntryKind entry_kind(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // Other failures, such as a folder that may not be searched, throw, so that they are not taken
    // for absence.
    if (errno == ENOENT) return EntryKind::Missing;
    fail();
  }
  return kind_of_mode(info.st_mode);
}

// Follows links, so the answer is never Link; a dangling link gives nullopt, as does any other
// failure.
std::optional<EntryKind> followed_kind(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return kind_of_mode(info.st_mode);
}

UniqueFd open_folder(const std::string& path) {
  // O_NOFOLLOW guards the last component; links earlier in the path are still followed.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail();
  return UniqueFd(fd);
}

UniqueFd open_folder_at(int parent, const std::string& name) {
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail();
  return UniqueFd(fd);
}

UniqueFd open_passage_at(int parent, const std::string& name) {
  // O_PATH needs no read permission on the folder, so one that may be passed through but not
  // listed still opens and can serve as the base of further `openat` calls.
  int fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail();
  return UniqueFd(fd);
}

namespace {
// Drops the O_NONBLOCK a read open used so that a FIFO could not stall it.
void clear_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

UniqueFd open_for_update_at(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail();
  clear_nonblocking(fd);
  return UniqueFd(fd);
}

EntryKind entry_kind_at(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return EntryKind::Missing;
    fail();
  }
  return kind_of_mode(info.st_mode);
}

// Any failure gives nullopt, which compares unequal to a real identity, so a vanished entry counts
// as a different one.
std::optional<FileIdentity> identity_at(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<UniqueFd> try_open_any(const std::string& path) {
  // O_PATH together with O_NOFOLLOW opens a link itself, and needs no permission to read the file.
  int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return UniqueFd(fd);
}

UniqueFd duplicate(int fd) {
  // Both descriptors share one open file, with its position and its locks, but each is closed on
  // its own.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) fail();
  return UniqueFd(copy);
}

FileIdentity identity_of(int fd) {
  auto identity = identity_of_fd(fd);
  if (!identity) fail();
  return *identity;
}

namespace {
struct stat stat_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail();
  return info;
}
}  // namespace

std::uint64_t file_size(int fd) { return static_cast<std::uint64_t>(stat_of(fd).st_size); }
bool is_regular(int fd) { return S_ISREG(stat_of(fd).st_mode); }
bool is_folder(int fd) { return S_ISDIR(stat_of(fd).st_mode); }
// Keeps the permission bits with setuid, setgid and sticky, and drops the file type.
unsigned file_mode(int fd) { return stat_of(fd).st_mode & 07777; }

std::string canonical_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which must go back through free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) fail();
  return resolved.get();
}

std::string path_of(int fd) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  std::string out(PATH_MAX, '\0');
  ssize_t length = ::readlink(self.c_str(), out.data(), out.size());
  if (length < 0) fail();
  // readlink cuts a long path without saying so, so a completely filled buffer counts as too long.
  if (static_cast<std::size_t>(length) == out.size()) throw OsError(ENAMETOOLONG);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Works on the text alone: from "/home", "a/../b" becomes "/home/a/../b", with links and dots left
// unresolved.
std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) fail();
  return std::string(cwd.get()) + "/" + path;
}

void create_folder_at(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), 0777) != 0) fail();
}

UniqueFd create_new_file_at(int folder, const std::string& name, unsigned mode) {
  // O_EXCL fails with EEXIST if anything has the name, even a dangling link, so success means this
  // call made the file.
  int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) fail();
  return UniqueFd(fd);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    // Writing nothing without an error would repeat forever, so it is treated as a failed write.
    if (written == 0) throw OsError(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

namespace {
std::atomic<SyncProbe> sync_probe{nullptr};
}  // namespace

void set_sync_probe(SyncProbe probe) { sync_probe.store(probe); }

void sync(int fd) {
  if (SyncProbe probe = sync_probe.load()) {
    // A nonzero answer from the probe is thrown as the error code, and fsync is not reached.
    if (int code = probe(fd)) throw OsError(code);
  }
  while (::fsync(fd) != 0) {
    if (errno != EINTR) fail();
  }
}

void set_mode(int fd, unsigned mode) {
  if (::fchmod(fd, mode) != 0) fail();
}

namespace {

// Fills `out` through `read_some(filled)` (one read call into out[filled..])
// until it is full or the file ends; answers how many bytes arrived.
template <typename ReadSome>
std::size_t fill(std::span<std::uint8_t> out, ReadSome read_some) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t got = read_some(filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    // The end of the file is no error here; callers compare the count with what they asked for.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace

// Reads from the descriptor's own position and moves it, unlike `read_at`.
std::size_t read_into(int fd, std::span<std::uint8_t> out) {
  return fill(out, [&](std::size_t filled) { return ::read(fd, out.data() + filled, out.size() - filled); });
}

UniqueFd reopen_for_reading(int fd) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Opening through /proc reaches the same file even if its path has changed. It gives a separate
  // open file with its own position, and also works from an O_PATH descriptor. O_NOFOLLOW is left
  // out because the /proc entry is itself a link.
  int opened = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (opened < 0) fail();
  return UniqueFd(opened);
}

UniqueFd reopen_for_writing_at_end(int fd) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  UniqueFd opened(::open(self.c_str(), O_WRONLY | O_CLOEXEC));
  if (!opened) fail();
  // A new open starts at 0, where writing would overwrite the beginning.
  if (::lseek(opened.get(), 0, SEEK_END) < 0) fail();
  return opened;
}

void write_all_at(int fd, std::string_view bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pwrite leaves the descriptor's position alone; after 60 of 100 bytes at offset 1,000, the
    // next round writes 40 at 1,060.
    ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    done += static_cast<std::size_t>(wrote);
  }
}

bool may_execute(int fd) {
  // The empty path asks about the descriptor itself, and AT_EACCESS judges by the effective user
  // and group.
  if (::faccessat(fd, "", X_OK, AT_EMPTY_PATH | AT_EACCESS) == 0) return true;
  // These two codes mean that the query is not supported; any other is a real refusal.
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat info {};
  // The fallback accepts an execute bit of the owner, the group or others, without asking which
  // applies to this user.
  return ::fstat(fd, &info) == 0 && (info.st_mode & 0111) != 0;
}

std::size_t read_at(int fd, std::span<std::uint8_t> out, std::uint64_t offset) {
  return fill(out, [&](std::size_t filled) {
    return ::pread(fd, out.data() + filled, out.size() - filled, static_cast<off_t>(offset + filled));
  });
}

// Answers at most `limit` bytes from the current position and does not tell whether more follow.
std::string read_up_to(int fd, std::size_t limit) {
  // The buffer grows with what arrives, so a generous limit costs nothing.
  // A regular file starts at its size and one byte more (room to see the end
  // or a growth), so reading it neither copies nor zero-fills a second time.
  std::size_t start = 65'536;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
    start = std::max(start, static_cast<std::size_t>(info.st_size) + 1);
  }
  std::string out;
  // With a limit of 1,000,000, a regular file of 200,000 bytes starts with room for 200,001; a
  // pipe starts with 65,536.
  out.resize(std::min(limit, start));
  std::size_t filled = 0;
  while (filled < limit) {
    // A full buffer doubles, from 65,536 to 131,072 and so on, but never beyond the limit.
    if (filled == out.size()) out.resize(std::min(limit, out.size() * 2));
    ssize_t got = ::read(fd, out.data() + filled, out.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  out.resize(filled);
  return out;
}

// Compares from the current position to the end of the file, so the descriptor should stand at the
// start.
bool read_equals(int fd, std::string_view bytes) {
  constexpr std::size_t kChunk = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    // One byte more than what is left, so a longer file shows itself.
    std::size_t want = std::min(kChunk, bytes.size() + 1);
    ssize_t got = ::read(fd, buffer.get(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    // The file has ended, which is a match if no expected bytes are left.
    if (got == 0) return bytes.empty();
    auto count = static_cast<std::size_t>(got);
    // The length is tested first, which keeps memcmp inside `bytes`. With 10 bytes expected 11 are
    // asked for, and an 11th that arrives means the file is longer.
    if (count > bytes.size() || std::memcmp(buffer.get(), bytes.data(), count) != 0) return false;
    bytes.remove_prefix(count);
  }
}

void move_no_replace(int from_folder, const std::string& from, int to_folder, const std::string& to) {
#ifdef SYS_renameat2
  // The kernel tests for an existing target and moves in one step, so no other process can slip a
  // file in between.
  if (::syscall(SYS_renameat2, from_folder, from.c_str(), to_folder, to.c_str(), 1u /* RENAME_NOREPLACE */) != 0) fail();
#else
  // A separate check followed by a rename could still replace a file, so the move is refused
  // instead.
  throw OsError(ENOSYS);
#endif
}

void move_replace(int from_folder, const std::string& from, int to_folder, const std::string& to) {
  // An existing file under the new name is replaced in one step; a move to another file system
  // fails with EXDEV.
  if (::renameat(from_folder, from.c_str(), to_folder, to.c_str()) != 0) fail();
}

void remove_file_at(int folder, const std::string& name) {
  // Removes a link itself, not its target. For a folder Linux answers EISDIR, which
  // `remove_tree_at` takes as a reason for another pass.
  if (::unlinkat(folder, name.c_str(), 0) != 0) fail();
}


void remove_folder_at(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) fail();
}

namespace {
// Moves a folder about to be emptied to a fresh name in the same folder, so
// that a writer who reaches it by its path cannot refill it meanwhile; the
// name it has when that cannot be done.
std::string renamed_for_removal(int folder, const std::string& name) {
  std::string hidden = ".tavrin-removing-" + random_alphanumeric(10);
  try {
    move_no_replace(folder, name, folder, hidden);
    return hidden;
  } catch (const OsError& error) {
    // The folder is already gone, so there is no name to hand back; the caller's next pass lists
    // afresh.
    if (error.code() == ENOENT) throw;
    return name;
  }
}
}  // namespace

void remove_tree_at(int folder, const std::string& name, int max_depth) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Not a folder (a file, a link, a device): the entry itself goes.
    if (errno == ENOTDIR || errno == ELOOP) {
      remove_file_at(folder, name);
      return;
    }
    fail();
  }
  UniqueFd held(fd);
  // Files and links were dealt with above, so the depth limits folders alone: with 1, a folder's
  // files go but a folder inside it is refused. This is no `OsError`, so the handler below does
  // not catch it and the whole removal ends.
  if (max_depth <= 0) throw std::runtime_error("Its folders are nested too deeply to remove.");
  // Another process may add entries while the folder is emptied, or swap
  // one between a folder and a link or file while it is removed; a few more
  // passes take what is there then before the removal gives up.
  constexpr int kPasses = 16;
  for (int pass = 1;; ++pass) {
    for (const auto& entry : list_folder_fd(held.get())) {
      try {
        // Hides the outer `name` inside the loop; the unlinkat after the loop means the folder
        // being emptied.
        std::string name = entry.name;
        if (entry.kind == EntryKind::Folder) name = renamed_for_removal(held.get(), name);
        remove_tree_at(held.get(), name, max_depth - 1);
      } catch (const OsError& error) {
        // Gone already, or changed its kind under the removal: the next pass sees it as it is.
        int code = error.code();
        if (code != ENOENT && code != ENOTDIR && code != EISDIR && code != ELOOP) throw;
      }
    }
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0) return;
    // A folder that is not empty has gained or kept entries and gets another pass; any other
    // error, or the 16th pass, ends the removal.
    if ((errno != ENOTEMPTY && errno != EEXIST) || pass == kPasses) fail();
  }
}

// Opening "." anew also gives the listing its own position, so the repeated passes of
// `remove_tree_at` each start at the first entry.
std::vector<FolderEntry> list_folder_fd(int held, std::size_t limit) {
  // A descriptor of its own, so that closing the listing leaves the caller's open.
  UniqueFd folder(::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) fail();
  DIR* dir = ::fdopendir(folder.get());
  if (!dir) fail();
  // The stream owns the descriptor once fdopendir has succeeded; keeping it here as well would
  // close it twice.
  folder.release();
  std::unique_ptr<DIR, decltype(&::closedir)> owned(dir, &::closedir);
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir answers null both at the end and on an error, and errno tells them apart only if it
    // was cleared first.
    errno = 0;
    dirent* item = ::readdir(dir);
    if (!item) {
      if (errno != 0) fail();
      break;
    }
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    // Exactly `limit` entries are fine: with 3, the fourth throws.
    if (entries.size() == limit) throw OsError(E2BIG);
    EntryKind kind = EntryKind::Other;
    switch (item->d_type) {
      case DT_LNK: kind = EntryKind::Link; break;
      case DT_DIR: kind = EntryKind::Folder; break;
      case DT_REG: kind = EntryKind::File; break;
      // Some file systems leave the type unknown, so the entry is asked for it directly; sockets
      // and devices also come this way and end as Other.
      default: {
        struct stat info {};
        if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) fail();
        kind = kind_of_mode(info.st_mode);
      }
    }
    entries.push_back({std::move(name), kind});
  }
  return entries;
}

bool try_lock_whole_file(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however large it grows
  lock.l_pid = 0;
  // Such a lock belongs to the open file, not to the process, so closing another descriptor opened
  // separately on the same file does not drop it.
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) return false;
  fail();
}

// The lock lasts until the last descriptor sharing this open folder is closed, so the caller must
// keep `fd` for as long as it needs the lock.
bool try_lock_folder(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) fail();
  }
  return true;
}

bool remove_folder_unless_held(int parent, const std::string& name) {
  UniqueFd folder;
  try {
    folder = open_folder_at(parent, name);
  } catch (const OsError& error) {
    if (error.code() == ENOENT || error.code() == ELOOP || error.code() == ENOTDIR) return false;  // gone, or not a folder
    throw;
  }
  if (!try_lock_folder(folder.get())) return false;
  // Between the open and the lock the name may have passed to another folder. The removal below
  // goes by name, so the name must still lead to the folder that was locked.
  if (identity_at(parent, name) != identity_of(folder.get())) return false;
  // `folder` stays open, and so the lock stays held, until the removal is over.
  remove_tree_at(parent, name);
  return true;
}

// Compares ASCII ranges, so the locale has no say; an empty text passes.
bool is_alphanumeric(std::string_view text) {
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string random_uuid() {
  unsigned char bytes[16];
  random_bytes(bytes, sizeof bytes);
  // The upper half of this byte is the version, 4: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  // The top two bits are the variant, binary 10: 0xFF becomes 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0x0f]);
  }
  return out;
}

std::string random_alphanumeric(std::size_t count) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < count) {
    unsigned char byte;
    random_bytes(&byte, 1);
    // Bytes 248 to 255 would otherwise favour the first eight letters. A byte of 100 gives 100 %
    // 62 = 38, the letter "m".
    if (byte >= 248) continue;  // 248 = 4 × 62: keeps the choice uniform
    out.push_back(alphabet[byte % 62]);
  }
  return out;
}

}  // namespace tavrin::platform
