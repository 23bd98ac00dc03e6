// The POSIX calls behind project folders: owned descriptors, folders held
// open by descriptor, link-free lookups, new-file creation, writes that reach
// the disk, moves that never replace by accident, byte-range locks and random
// names. Failures throw OsError, whose text names the failure in a sentence
// that says what to do (platform/error_sentences.h).
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace tavrin::platform {

// The sentence for an error code: "The folder is read-only. Choose a folder you can write to."
std::string error_text(int code);

class OsError : public std::runtime_error {
 public:
  explicit OsError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// One open descriptor, closed when its owner goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

enum class EntryKind { Missing, File, Folder, Link, Other };

// The entry's own kind, without following a final link; throws OsError for
// any failure other than a missing entry (ENOENT).
EntryKind entry_kind(const std::string& path);
// The entry's kind following links; nullopt when it cannot be looked up.
std::optional<EntryKind> followed_kind(const std::string& path);

// Opens a folder by path with O_RDONLY|O_DIRECTORY|O_NOFOLLOW; throws OsError.
UniqueFd open_folder(const std::string& path);
// Opens a folder below a held one by name, never following a link; throws OsError.
UniqueFd open_folder_at(int parent, const std::string& name);
// The same for a folder only passed through (O_PATH): it needs search
// permission, not read permission, and serves as the folder of later
// lookups and creations, not for listing.
UniqueFd open_passage_at(int parent, const std::string& name);
// Opens an existing file for reading and writing below a held folder,
// never following a link; throws OsError (ENOENT when there is none).
UniqueFd open_for_update_at(int folder, const std::string& name);
// The kind of an entry below a held folder, without following a link.
EntryKind entry_kind_at(int folder, const std::string& name);
// The identity of an entry below a held folder, without following a link; nullopt when it is missing.
std::optional<FileIdentity> identity_at(int folder, const std::string& name);
// Opens a file or folder (O_PATH) without following a final link, for its identity; nullopt on failure.
std::optional<UniqueFd> try_open_any(const std::string& path);
UniqueFd duplicate(int fd);        // a second descriptor of the same open folder or file; throws OsError
FileIdentity identity_of(int fd);  // throws OsError
std::uint64_t file_size(int fd);   // throws OsError
bool is_regular(int fd);           // throws OsError
bool is_folder(int fd);            // throws OsError
unsigned file_mode(int fd);        // permission bits; throws OsError

// The canonical absolute path (realpath); throws OsError.
std::string canonical_path(const std::string& path);
// Where an open folder or file is now, as the system names it; throws OsError.
std::string path_of(int fd);
// The absolute form of a path without resolving links; throws OsError.
std::string absolute_path(const std::string& path);

// Creates one new folder; an existing entry of that name is an error.
void create_folder_at(int parent, const std::string& name);

// Creates a new file for writing (O_CREAT|O_EXCL|O_NOFOLLOW); throws OsError.
UniqueFd create_new_file_at(int folder, const std::string& name, unsigned mode = 0666);
// Writes every byte, continuing after partial and interrupted writes.
void write_all(int fd, std::string_view bytes);
void sync(int fd);  // fsync; throws OsError
// Fault injection for tests only: when set, `sync` first asks the probe about
// the descriptor; a non-zero answer is that fsync's error code. Never set by
// the program itself.
using SyncProbe = int (*)(int fd);
void set_sync_probe(SyncProbe probe);
void set_mode(int fd, unsigned mode);
// Opens an O_PATH descriptor's file again, read-only (through /proc/self/fd,
// so nothing can be swapped in under its name meanwhile); throws OsError.
UniqueFd reopen_for_reading(int fd);
// The same, write-only and positioned at the file's end (not O_APPEND, so
// writes at chosen offsets stay where they are put); throws OsError.
UniqueFd reopen_for_writing_at_end(int fd);
// Writes every byte at `offset` (pwrite); throws OsError.
void write_all_at(int fd, std::string_view bytes, std::uint64_t offset);
// True when this process may execute the open file.
bool may_execute(int fd);
// Reads from `offset` until `out` is full or the file ends; answers how many
// bytes arrived. Throws OsError.
std::size_t read_at(int fd, std::span<std::uint8_t> out, std::uint64_t offset);
// Reads up to `limit` bytes from the current position.
std::string read_up_to(int fd, std::size_t limit);
// Reads from the current position until `out` is full or the file ends; answers
// how many bytes arrived. Throws OsError.
std::size_t read_into(int fd, std::span<std::uint8_t> out);
// Reads from the current position to the end through a small buffer; true
// when that is exactly `bytes`. Stops at the first difference.
bool read_equals(int fd, std::string_view bytes);

// renameat2 with RENAME_NOREPLACE: an existing target makes it fail (EEXIST).
// A file system that cannot move without replacing fails too; there is no
// fallback that could replace.
void move_no_replace(int from_folder, const std::string& from, int to_folder, const std::string& to);
// renameat: replaces an existing target atomically.
void move_replace(int from_folder, const std::string& from, int to_folder, const std::string& to);

void remove_file_at(int folder, const std::string& name);
void remove_folder_at(int folder, const std::string& name);  // an empty folder; throws OsError
// Removes an entry below a held folder and, for a folder, everything below
// it, walking by descriptor and never following a link. Folders deeper than
// `max_depth` below the entry stop it with an error that says so. Entries
// another process adds while a folder is emptied are removed too, in a few
// more passes, so a busy writer cannot keep the folder in place.
void remove_tree_at(int folder, const std::string& name, int max_depth = 256);

struct FolderEntry {
  std::string name;
  EntryKind kind;  // Link for a symbolic link; never followed
};
// Lists a held folder from its start in the order the system yields it
// ("." and ".." left out); the descriptor stays the caller's.
// More than `limit` entries stop the listing with E2BIG.
std::vector<FolderEntry> list_folder_fd(int folder, std::size_t limit = SIZE_MAX);

// Exclusive OFD lock over the whole file, without waiting. False when another
// description holds it; throws OsError for any other failure.
bool try_lock_whole_file(int fd);

// Exclusive flock on a held folder, without waiting; released when the last
// descriptor of that open folder closes, so also when its process dies.
// False when another open description holds it; throws OsError otherwise.
bool try_lock_folder(int fd);

// Removes the folder `name` below a held folder unless a run holds its lock
// (`try_lock_folder`): opened without following a link, locked, and removed
// only while the name still leads to the folder that was locked. A name that
// is gone or is not a folder is left alone. Answers whether it was removed;
// throws OsError for any other failure.
bool remove_folder_unless_held(int parent, const std::string& name);

// Whether every character of `text` is an ASCII letter or digit.
bool is_alphanumeric(std::string_view text);

// A random version-4 UUID in lower-case hyphenated form.
std::string random_uuid();
// `count` random ASCII letters and digits.
std::string random_alphanumeric(std::size_t count);

}  // namespace tavrin::platform
