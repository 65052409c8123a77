#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's count of the bytes handed out and not yet freed (its allocator interface;
// GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace vesk::testing {

// The heap memory this process holds now, in KiB: what is allocated and not yet freed (memory
// freed but held back by AddressSanitizer's quarantine does not count).
inline long heapInUseKiB() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  return static_cast<long>(mallinfo2().uordblks / 1024);
#endif
}

} // namespace vesk::testing
