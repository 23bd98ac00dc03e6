// Asks the kernel to back a large buffer with huge pages where it offers
// them: a fresh 64 MiB buffer then costs 32 page faults instead of 16,384.
#pragma once

#include <cstddef>

namespace tavrin::platform {

// Advises the whole 2 MiB-aligned pages inside [data, data + size); call it
// before the buffer is first written. Does nothing when the kernel declines.
void prefer_huge_pages(void* data, std::size_t size);

}  // namespace tavrin::platform
