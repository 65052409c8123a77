#pragma once

#include <string>
#include <vector>

namespace vesk::testing {

// Looks into every block of heap memory the program frees while it exists, on any thread, for
// any of the given byte patterns: a secret that was freed without being wiped first. Works
// through AddressSanitizer's allocation hooks; available() is false in a build without it.
// Make the patterns before the watch (temporaries holding them would be seen going), and let the
// watched work end before it goes.
class FreedMemoryWatch {
public:
  explicit FreedMemoryWatch(const std::vector<std::string>& patterns);
  ~FreedMemoryWatch();
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

  static bool available();
  // Freed blocks that held a pattern so far.
  int sightings() const;
};

} // namespace vesk::testing
