#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/key_signer.h"
#include "app/core/unique_fd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// An SSH agent inside the app, for agent forwarding when this device runs none: it holds the
// connection's own key pair (and its certificate, when it has one) and answers the host's
// requests to list keys and to sign with them (the OpenSSH agent protocol). It signs only what a
// client signs to sign in to a server with that key: the host can use the key to sign in onward,
// never to sign anything else (commits, files, other protocols' challenges). Everything else
// it refuses.
class InAppAgent {
public:
  // blobs: the public blobs the key answers to (its certificate first, when it has one).
  InAppAgent(std::shared_ptr<const KeySigner> signer, std::vector<std::vector<std::uint8_t>> blobs);

  // The reply to one agent message (both without their length prefix).
  std::string answer(std::string_view message) const;

private:
  std::vector<std::vector<std::uint8_t>> m_blobs;
  std::shared_ptr<const KeySigner> m_signer;
};

// Answers the agent messages arriving on socket until the peer closes it.
Task<void> serveAgent(std::shared_ptr<const InAppAgent> agent, UniqueFd socket);

} // namespace vesk
