#pragma once

#include "app/core/secret_text.h"
#include "app/models/json_fields.h"
#include "app/models/vault_enums.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

using OptionalId = std::optional<std::string>;

// A change to a field that may be cleared: not given (std::nullopt), or set to a value that may
// itself be none. setToNone() spells the clearing explicitly.
template <typename T> using Replacement = std::optional<std::optional<T>>;
template <typename T> Replacement<T> setToNone() { return std::optional<T>(); }

struct HostProxy {
  HostProxyKind kind = HostProxyKind::none;
  std::string host;
  int port = 0;
  std::string username;
  SecretText password;

  // The kind is not none, the host is not empty and the port is above 0.
  bool isSet() const;

  static HostProxy fromJson(const Json& object);
  Json toJson() const;
  bool operator==(const HostProxy&) const = default;
};

struct SerialSettings {
  std::string device;
  int baudRate = 115200;
  int dataBits = 8;
  std::string parity = "none";
  int stopBits = 1;
  std::string flowControl = "none";

  // "115200 8N1": baud rate, a blank, data bits, parity letter (O, E or N), stop bits.
  std::string summary() const;

  static SerialSettings fromJson(const Json& object);
  Json toJson() const;
  bool operator==(const SerialSettings&) const = default;
};

// The fields copyWith may change; a field left empty is kept.
struct HostChanges {
  std::optional<SshAuthMethod> authMethod;
  std::optional<CredentialSource> credentialSource;
  std::optional<std::int64_t> lastConnectedAt;
  std::optional<std::string> osId;
  std::optional<std::string> osName;
  std::optional<std::int64_t> osDetectedAt;
  Replacement<std::string> credentialId;
  Replacement<std::string> keyId;
  Replacement<std::string> jumpHostId;
};

struct HostPayload {
  static constexpr VaultItemKind kind = VaultItemKind::host;

  std::string name;
  std::string hostname;
  int port = 22;
  std::string username;
  HostProtocol protocol = HostProtocol::ssh;
  SshAuthMethod authMethod = SshAuthMethod::password;
  CredentialSource credentialSource = CredentialSource::vault;
  OptionalId credentialId;
  OptionalId keyId;
  SecretText inlinePassword;
  SecretText inlinePrivateKey;
  SecretText inlinePassphrase;
  std::string inlineCertificate;
  OptionalId jumpHostId;
  OptionalId folderId;
  std::vector<std::string> tags;
  std::string notes;
  std::string initialPath;
  std::string startupCommand;
  std::vector<std::pair<std::string, std::string>> environment;
  int keepAliveSeconds = 30;
  bool forwardAgent = false;
  HostProxy proxy;
  SerialSettings serial;
  std::string moshServer;
  std::optional<std::int64_t> lastConnectedAt;
  std::string osId;
  std::string osName;
  std::optional<std::int64_t> osDetectedAt;

  // The device for serial; else the hostname, with ":port" unless the port is the protocol's
  // default (23 for Telnet, 22 for the others).
  std::string address() const;
  // The line under the host's name in lists.
  std::string target() const;
  // Whether the host carries what it needs to sign in without asking.
  bool hasSecret() const;
  HostPayload copyWith(const HostChanges& changes) const;

  static HostPayload fromJson(const Json& object);
  Json toJson() const;
  bool operator==(const HostPayload&) const = default;
};

} // namespace vesk
