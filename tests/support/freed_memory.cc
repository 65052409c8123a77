#include "tests/support/freed_memory.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>

extern "C" {
// AddressSanitizer's interface; absent (null) in a build without it.
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*))
    __attribute__((weak));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));
}

namespace vesk::testing {
namespace {

// The watch in force, if any; the hooks stay installed for the program's life (they cannot be
// removed) and do nothing without one.
std::atomic<const std::vector<std::string>*> g_patterns = nullptr;
std::atomic<int> g_sightings = 0;

void onMalloc(const volatile void*, std::size_t) {}

void onFree(const volatile void* pointer) {
  const std::vector<std::string>* patterns = g_patterns.load();
  if (!patterns || !pointer) return;
  const auto* block = const_cast<const char*>(static_cast<const volatile char*>(pointer));
  const std::size_t size = __sanitizer_get_allocated_size(pointer);
  for (const std::string& pattern : *patterns) {
    if (size >= pattern.size() && memmem(block, size, pattern.data(), pattern.size())) {
      ++g_sightings;
      return;
    }
  }
}

} // namespace

FreedMemoryWatch::FreedMemoryWatch(const std::vector<std::string>& patterns) {
  static std::once_flag installed;
  if (!available()) return;
  std::call_once(installed, [] { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); });
  // Kept for the program's life: a hook on another thread may still be reading an earlier set.
  static std::mutex keeping;
  static std::vector<std::unique_ptr<const std::vector<std::string>>> kept;
  std::lock_guard lock(keeping);
  kept.push_back(std::make_unique<const std::vector<std::string>>(patterns));
  g_sightings = 0;
  g_patterns = kept.back().get();
}

FreedMemoryWatch::~FreedMemoryWatch() { g_patterns = nullptr; }

bool FreedMemoryWatch::available() {
  return __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size;
}

int FreedMemoryWatch::sightings() const { return g_sightings.load(); }

} // namespace vesk::testing
