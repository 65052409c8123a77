#pragma once

#include "app/core/secret_text.h"
#include "app/models/host_payload.h"
#include "app/models/vault_payloads.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What signing in to one SSH server takes. Secrets stay in SecretText.
struct SshCredentials {
  std::string username;
  std::optional<SecretText> password;
  std::optional<SecretText> privateKey; // OpenSSH or PEM private key text
  std::optional<SecretText> passphrase; // empty counts as none
  std::optional<std::string> certificate; // OpenSSH certificate line for the key
  bool useAgent = false;
  bool operator==(const SshCredentials&) const = default;
};

struct SshTransportOptions {
  int keepAliveSeconds = 0; // 0 or less: no keepalive
  HostProxy proxy;
  bool forwardAgent = false;
  bool operator==(const SshTransportOptions&) const = default;
};

// The host a connection goes through to reach its target (one level only).
struct SshJump {
  std::string host;
  int port = 22;
  SshCredentials credentials;
  SshTransportOptions options;
  bool operator==(const SshJump&) const = default;
};

enum class HostKeyVerdict { trusted, unknown, changed };

// A host key the vault does not trust yet, for the person to decide on.
struct HostKeyPrompt {
  std::string host;
  int port = 22;
  std::string keyType;     // as negotiated, e.g. "ssh-ed25519"
  std::string fingerprint; // "SHA256:" and unpadded base64
  HostKeyVerdict verdict = HostKeyVerdict::unknown;
  std::optional<KnownHostPayload> previous; // the pinned key, when changed
};

// A keyboard-interactive question from the server.
struct AuthPrompt {
  struct Question {
    bool echo = false; // whether the answer may be shown while typed
    std::string text;
    bool operator==(const Question&) const = default;
  };
  std::string name;
  std::string instruction;
  std::vector<Question> prompts;
  bool operator==(const AuthPrompt&) const = default;
};

} // namespace vesk
