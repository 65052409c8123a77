#include "tests/support/ssh_agent.h"

#include "app/core/ssh/ssh_agent_client.h"

#include <gtest/gtest.h>

namespace vesk::testing {

SshAgent::SshAgent() {
  requireProgram("ssh-agent", "openssh-client");
  m_path = m_folder.file("agent.sock");
  m_process = std::make_unique<ChildProcess>(std::vector<std::string>{"ssh-agent", "-D", "-a", m_path},
                                             ChildOptions{.silenceErrors = true});
  // Its socket file appears when it binds, a moment before it listens.
  waitFor([this] { return static_cast<bool>(connectToAgentSocket(m_path)); });
  g_setenv("SSH_AUTH_SOCK", m_path.c_str(), TRUE);
}

void SshAgent::add(const TestKey& key) {
  EXPECT_EQ(std::system(("SSH_AUTH_SOCK=" + m_path + " ssh-add -q " + key.path + " 2>/dev/null").c_str()), 0);
}

} // namespace vesk::testing
