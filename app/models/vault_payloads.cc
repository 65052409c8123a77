/*
 * Converts the vault's payload structs to and from the JSON objects that hold them. Each fromJson
 * first requires an object, then fills a default-constructed struct key by key; each toJson starts
 * from an object that already carries its "type" and adds the fields. The two directions must name
 * the same keys, because toJson builds a new object and a key that fromJson does not read is lost
 * on the next write.
 */
#include "app/models/vault_payloads.h"

namespace vesk {
namespace {

// Takes "type" from the payload's compile-time kind, the entry by which payloadFromJson later
// picks the struct to read, so the two cannot drift apart.
template <typename Payload> Json startObject() {
  Json object = Json::object();
  object["type"] = toWire(Payload::kind);
  return object;
}

} // namespace

// Does not look at "type": the caller has already chosen this struct by it.
CredentialPayload CredentialPayload::fromJson(const Json& object) {
  requireObject(object, "A credential");
  CredentialPayload credential;
  credential.name = readText(object, "name");
  credential.username = readText(object, "username");
  credential.password = readSecret(object, "password");
  credential.notes = readText(object, "notes");
  credential.folderId = readOptionalText(object, "folder_id");
  return credential;
}

Json CredentialPayload::toJson() const {
  Json object = startObject<CredentialPayload>();
  object["name"] = name;
  object["username"] = username;
  // Copied out of SecretText into an ordinary string, so the returned JSON holds the password in
  // clear and has to be handled as a secret.
  object["password"] = std::string(password.view());
  object["notes"] = notes;
  writeIfSet(object, "folder_id", folderId);
  return object;
}

SshKeyPayload SshKeyPayload::fromJson(const Json& object) {
  requireObject(object, "An SSH key");
  SshKeyPayload key;
  key.name = readText(object, "name");
  key.privateKey = readSecret(object, "private_key");
  key.publicKey = readText(object, "public_key");
  key.passphrase = readSecret(object, "passphrase");
  key.keyType = readText(object, "key_type");
  key.fingerprint = readText(object, "fingerprint");
  key.certificate = readText(object, "certificate");
  key.notes = readText(object, "notes");
  key.folderId = readOptionalText(object, "folder_id");
  return key;
}

Json SshKeyPayload::toJson() const {
  Json object = startObject<SshKeyPayload>();
  object["name"] = name;
  object["private_key"] = std::string(privateKey.view());
  object["public_key"] = publicKey;
  object["passphrase"] = std::string(passphrase.view());
  object["key_type"] = keyType;
  object["fingerprint"] = fingerprint;
  // Left out when empty, unlike the other text fields, which are written even as "".
  if (!certificate.empty()) object["certificate"] = certificate;
  object["notes"] = notes;
  writeIfSet(object, "folder_id", folderId);
  return object;
}

FolderPayload FolderPayload::fromJson(const Json& object) {
  requireObject(object, "A folder");
  FolderPayload folder;
  folder.name = readText(object, "name");
  folder.parentId = readOptionalText(object, "parent_id");
  return folder;
}

Json FolderPayload::toJson() const {
  Json object = startObject<FolderPayload>();
  object["name"] = name;
  writeIfSet(object, "parent_id", parentId);
  return object;
}

std::string KnownHostPayload::keyFor(const std::string& hostname, int port) {
  return hostname + ":" + std::to_string(port);
}

std::string KnownHostPayload::displayName() const {
  // Hostname "db" gives "db" on port 22 and "db:2222" on port 2222.
  return port == 22 ? hostname : keyFor(hostname, port);
}

KnownHostPayload KnownHostPayload::fromJson(const Json& object) {
  requireObject(object, "A known host");
  KnownHostPayload knownHost;
  knownHost.hostname = readText(object, "hostname");
  // The fallback 22 matches the member's default; keep the two equal.
  knownHost.port = readInt(object, "port", 22);
  knownHost.keyType = readText(object, "key_type");
  knownHost.fingerprint = readText(object, "fingerprint");
  knownHost.firstSeenAt = readOptionalInteger(object, "first_seen_at");
  return knownHost;
}

Json KnownHostPayload::toJson() const {
  Json object = startObject<KnownHostPayload>();
  object["hostname"] = hostname;
  object["port"] = port;
  object["key_type"] = keyType;
  object["fingerprint"] = fingerprint;
  // Tests whether a time is present, not its value, so a stored 0 is still written.
  if (firstSeenAt) object["first_seen_at"] = *firstSeenAt;
  return object;
}

SnippetPayload SnippetPayload::fromJson(const Json& object) {
  requireObject(object, "A snippet");
  SnippetPayload snippet;
  snippet.name = readText(object, "name");
  snippet.command = readText(object, "command");
  snippet.notes = readText(object, "notes");
  return snippet;
}

Json SnippetPayload::toJson() const {
  Json object = startObject<SnippetPayload>();
  object["name"] = name;
  object["command"] = command;
  object["notes"] = notes;
  return object;
}

} // namespace vesk
