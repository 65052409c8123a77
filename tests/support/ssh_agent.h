#pragma once

#include "tests/support/child_process.h"
#include "tests/support/sshd.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>

namespace vesk::testing {

// OpenSSH's ssh-agent on a socket of its own, holding the keys added to it; SSH_AUTH_SOCK names
// it from the start.
class SshAgent {
public:
  SshAgent();
  const std::string& path() const { return m_path; }
  void add(const TestKey& key);

private:
  TempDir m_folder;
  std::string m_path;
  std::unique_ptr<ChildProcess> m_process;
};

} // namespace vesk::testing
