#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin::platform {

UniqueFd shared_copy(std::span<const std::uint8_t> bytes) {
  UniqueFd fd(memfd_create("tavrin-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) throw OsError(errno);
  // write() fills the file's pages in the kernel: no page faults in this
  // process, unlike a mapping written through.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw OsError(errno);
    }
    done += static_cast<std::size_t>(written);
  }
  // The receiver shares this descriptor's offset: it reads from the start.
  if (lseek(fd.get(), 0, SEEK_SET) != 0) throw OsError(errno);
  if (fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) throw OsError(errno);
  return fd;
}

}  // namespace tavrin::platform
