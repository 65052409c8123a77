#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_key.h"
#include "app/core/ssh/ssh_session.h"
#include "app/core/ssh/ssh_types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The pinned host keys, by KnownHostPayload::keyFor ("host:port").
using KnownHosts = std::map<std::string, KnownHostPayload>;
// Asks whether to trust a host key; may wait for the person.
using AskHostKey = std::function<Task<bool>(HostKeyPrompt)>;
// Stores a newly trusted host key.
using PinHostKey = std::function<Task<void>(KnownHostPayload)>;
// Asks the person a keyboard-interactive question: one answer per prompt, or nothing to give up
// on that way of signing in.
using Prompter = std::function<Task<std::optional<std::vector<SecretText>>>(AuthPrompt)>;

// How host keys are judged, shared by every sign-in of one connect.
struct HostKeyCheck {
  KnownHosts knownHosts;
  AskHostKey ask;
  PinHostKey pin;
  std::function<std::int64_t()> now; // ms since the epoch, for the pin's first-seen time
};

struct SignInRequest {
  std::string host; // as written in the host: the known-hosts key and the prompts use it
  int port = 22;
  SshCredentials credentials;
  std::shared_ptr<const std::vector<SshKey>> keys; // offered in this order
  // The agent whose keys are offered after them, when the credentials use the agent.
  std::optional<std::string> agentSocket;
  std::shared_ptr<const HostKeyCheck> hostKeys;
  Prompter prompter; // may be empty
  std::chrono::milliseconds limit{20000};
};

// Runs the SSH handshake over socket, checks the host key and signs in: public keys in order,
// then the password, then keyboard-interactive. Every failure is an SshFailure with the sentence
// for the person; the session is closed with it.
Task<std::shared_ptr<SshSession>> signIn(UniqueFd socket, SignInRequest request);

// The verdict on a presented host key.
HostKeyVerdict judgeHostKey(const KnownHosts& knownHosts, const std::string& host, int port,
                            const std::string& fingerprint);

} // namespace vesk
