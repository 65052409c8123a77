#pragma once

#include "app/models/host_payload.h"
#include "app/models/json_fields.h"
#include "app/models/vault_payloads.h"

#include <cstdint>
#include <string>
#include <variant>

namespace vesk {

using VaultPayload = std::variant<HostPayload, CredentialPayload, SshKeyPayload, FolderPayload,
                                  KnownHostPayload, SnippetPayload>;

// Reads the payload of the kind its "type" names; an unknown kind reads as a snippet.
VaultPayload payloadFromJson(const Json& object);
Json payloadToJson(const VaultPayload& payload);
VaultItemKind payloadKind(const VaultPayload& payload);
// The payload's "name"; a known host's hostname, with ":port" unless the port is 22.
std::string payloadName(const VaultPayload& payload);

struct VaultItem {
  std::string id;
  VaultPayload payload = SnippetPayload{};
  std::int64_t rev = 0;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  bool deleted = false;
  bool pendingPush = false;

  VaultItemKind kind() const { return payloadKind(payload); }
  std::string name() const { return payloadName(payload); }
  bool operator==(const VaultItem&) const = default;
};

} // namespace vesk
