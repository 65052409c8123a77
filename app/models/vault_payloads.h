/*
 * Defines the plain value types a vault item can hold. Each carries a static kind that ties it to
 * its "type" in JSON, a fromJson and toJson pair, and a memberwise equality. A new field is
 * compared automatically, but it survives storage only once both conversions handle it.
 */
#pragma once

#include "app/core/secret_text.h"
#include "app/models/json_fields.h"
#include "app/models/vault_enums.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

struct CredentialPayload {
  // Static, so it takes no room in the object and cannot disagree with the struct's type;
  // payloadKind reads it through the variant.
  static constexpr VaultItemKind kind = VaultItemKind::credential;

  std::string name;
  std::string username;
  SecretText password;
  std::string notes;
  // An unset folder and an empty string are different values, also to operator==.
  std::optional<std::string> folderId;

  static CredentialPayload fromJson(const Json& object);
  Json toJson() const;
  bool operator==(const CredentialPayload&) const = default;
};

struct SshKeyPayload {
  static constexpr VaultItemKind kind = VaultItemKind::sshKey;

  std::string name;
  SecretText privateKey;
  std::string publicKey;
  SecretText passphrase;
  std::string keyType;
  std::string fingerprint;
  // May be empty; toJson then writes no "certificate" entry.
  std::string certificate;
  std::string notes;
  std::optional<std::string> folderId;

  static SshKeyPayload fromJson(const Json& object);
  Json toJson() const;
  bool operator==(const SshKeyPayload&) const = default;
};

struct FolderPayload {
  static constexpr VaultItemKind kind = VaultItemKind::folder;

  std::string name;
  std::optional<std::string> parentId;

  static FolderPayload fromJson(const Json& object);
  Json toJson() const;
  bool operator==(const FolderPayload&) const = default;
};

struct KnownHostPayload {
  static constexpr VaultItemKind kind = VaultItemKind::knownHost;

  std::string hostname;
  int port = 22;
  std::string keyType;
  std::string fingerprint;
  // Takes part in operator==, so two records of the same host and key seen first at different
  // times are unequal.
  std::optional<std::int64_t> firstSeenAt;

  // The hostname as written in the host, ":" and the port (always written, also 22).
  static std::string keyFor(const std::string& hostname, int port);
  // The bare hostname on port 22, else "hostname:port".
  std::string displayName() const;

  static KnownHostPayload fromJson(const Json& object);
  Json toJson() const;
  bool operator==(const KnownHostPayload&) const = default;
};

struct SnippetPayload {
  static constexpr VaultItemKind kind = VaultItemKind::snippet;

  std::string name;
  std::string command;
  std::string notes;

  static SnippetPayload fromJson(const Json& object);
  Json toJson() const;
  bool operator==(const SnippetPayload&) const = default;
};

} // namespace vesk
