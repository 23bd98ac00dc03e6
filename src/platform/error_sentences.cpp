/*
 * Turns an errno value into a sentence for the user and joins such a sentence to a lead. `OsError`
 * takes its message from here, so these texts are what its `what()` answers. Codes that ask the
 * same of the user share one case, and the rest fall back to the system's description.
 */
#include "platform/error_sentences.h"

#include <cerrno>
#include <cstring>

namespace tavrin::platform {

std::string error_sentence(int code) {
  switch (code) {
    case EROFS:
      return "The folder is read-only. Choose a folder you can write to.";
    case EACCES:
    case EPERM:
      return "You do not have permission to change this file or folder. Choose a folder you can write to or change its permissions.";
    case ENOSPC:
      return "The disk is full. Free some space, then try again.";
    case EDQUOT:
      return "Your disk quota is used up. Free some space, then try again.";
    case ENOENT:
      return "The file or folder no longer exists. It may have been moved, renamed or deleted.";
    // ENOTEMPTY belongs here because a rename onto a folder with contents may report it instead of
    // EEXIST.
    case EEXIST:
    case ENOTEMPTY:
      return "A file or folder with this name already exists. Choose another name.";
    case EISDIR:
      return "A folder has this name where a file was expected.";
    case ENOTDIR:
      return "A file has this name where a folder was expected.";
    case ENAMETOOLONG:
      return "The file name is too long. Choose a shorter name.";
    case ELOOP:
      return "The path leads through a symbolic link, which projects do not follow.";
    case EIO:
      return "The disk could not be read or written. Check the drive, then try again.";
    case EBUSY:
    case ETXTBSY:
      return "The file is in use by another program. Close it there, then try again.";
    case EMFILE:
    case ENFILE:
      return "Too many files are open. Close some documents or programs, then try again.";
    case EXDEV:
      return "The file cannot be moved to another disk. Choose a folder on the same disk.";
    case EFBIG:
      return "The file is too large for this disk.";
    case ENOMEM:
      return "The computer ran out of memory. Close some programs, then try again.";
    case ENODEV:
    case ENXIO:
    case ENOTCONN:
    case ESTALE:
      return "The drive is no longer available. Reconnect it, then try again.";
    default:
      break;
  }
  char buffer[256];
  // The GNU form returns the text and may leave `buffer` untouched, so the returned pointer is
  // what gets used.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + ".";
}

// The lead comes without its full stop, which is added here; the reason brings its own.
std::string with_reason(const std::string& lead, const std::string& reason) {
  return lead + ". " + reason;
}

}  // namespace tavrin::platform
