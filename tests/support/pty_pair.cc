#include "tests/support/pty_pair.h"

#include <filesystem>
#include <stdexcept>

namespace vesk::testing {

PtyPair::PtyPair() {
  requireProgram("socat", "socat");
  m_socat = std::make_unique<ChildProcess>(std::vector<std::string>{
      "socat", "pty,raw,echo=0,link=" + m_dir.file("a"), "pty,raw,echo=0,link=" + m_dir.file("b")});
  if (!waitFor([&] {
        return std::filesystem::exists(m_dir.file("a")) && std::filesystem::exists(m_dir.file("b"));
      })) {
    throw std::runtime_error("socat did not make the pseudo-terminal pair");
  }
}

std::string PtyPair::portPath() const { return std::filesystem::canonical(m_dir.file("a")); }

} // namespace vesk::testing
