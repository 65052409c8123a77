/*
 * Turns vault items into JSON and back, and answers their kind and name. Reading picks the payload
 * type from the object's "type" entry and hands the whole object to that type; the other functions
 * visit whichever alternative the variant holds.
 */
#include "app/models/vault_item.h"

#include <type_traits>

namespace vesk {

VaultPayload payloadFromJson(const Json& object) {
  requireObject(object, "A vault item");
  switch (readEnum<VaultItemKind>(object, "type")) {
  case VaultItemKind::host: return HostPayload::fromJson(object);
  case VaultItemKind::credential: return CredentialPayload::fromJson(object);
  case VaultItemKind::sshKey: return SshKeyPayload::fromJson(object);
  case VaultItemKind::folder: return FolderPayload::fromJson(object);
  case VaultItemKind::knownHost: return KnownHostPayload::fromJson(object);
  // Breaks to the return after the switch, so the function has a result on every path.
  case VaultItemKind::snippet: break;
  }
  return SnippetPayload::fromJson(object);
}

Json payloadToJson(const VaultPayload& payload) {
  return std::visit([](const auto& content) { return content.toJson(); }, payload);
}

VaultItemKind payloadKind(const VaultPayload& payload) {
  return std::visit([](const auto& content) { return content.kind; }, payload);
}

std::string payloadName(const VaultPayload& payload) {
  return std::visit(
      [](const auto& content) -> std::string {
        // KnownHostPayload has no name member, so the branch must be chosen at compile time; a
        // plain if would not compile.
        if constexpr (std::is_same_v<std::decay_t<decltype(content)>, KnownHostPayload>) {
          return content.displayName();
        } else {
          return content.name;
        }
      },
      payload);
}

} // namespace vesk
