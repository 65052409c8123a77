#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>

namespace vesk::testing {

// Two pseudo-terminals joined by socat, both raw: what is written to one end is read at the
// other, as with a null-modem cable between two serial ports.
class PtyPair {
public:
  PtyPair();

  // The links socat made to each end (a serial channel resolves links first).
  std::string linkPath() const { return m_dir.file("a"); }
  std::string otherLinkPath() const { return m_dir.file("b"); }
  // The pseudo-terminal the first link points at.
  std::string portPath() const;
  // Cuts the cable: socat goes, and both ends hang up.
  void cut() { m_socat.reset(); }

private:
  TempDir m_dir;
  std::unique_ptr<ChildProcess> m_socat;
};

} // namespace vesk::testing
