/*
 * Rounds a buffer inward to 2 MiB boundaries and advises huge pages for what remains.
 */
#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tavrin::platform {

void prefer_huge_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
  // 4 MiB from address 3 MiB leaves 4 to 6 MiB; 2 MiB from address 1 MiB leaves nothing.
  if (end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace tavrin::platform
