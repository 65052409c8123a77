/*
 * Turns hosts read from an OpenSSH configuration into vault items, and tells which of them the
 * vault already has. importSshConfigHosts first has importKeys read the identity files on a worker
 * thread and match or save each key, then builds one payload per host with hostPayloadOf and saves
 * them together. Keys come first because a host's payload carries the id of its key.
 * VaultHostIndex compares hosts through hostKey with the same default port and user as
 * hostPayloadOf, so an imported host is recognised next time.
 */
#include "app/features/hosts/ssh_config_import.h"

#include "app/core/async/worker.h"
#include "app/core/local_files.h"
#include "app/core/lower_case.h"
#include "app/core/secret_text.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/trimmed.h"
#include "app/core/uuid.h"

#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

namespace vesk {
namespace {

// A private key file and its companions, as read from this device.
struct KeyFiles {
  SecretText privateKey;   // trimmed
  std::string publicKey;   // the ".pub" file, trimmed; empty when missing
  std::string certificate; // the "-cert.pub" file, trimmed; empty when missing
};

std::string trimmedFile(const std::string& path) {
  return trimmed(readLocalFile(path, kMostKeyFile).value_or(""));
}

// Runs on a worker thread: the private key files among paths, with their companions.
std::map<std::string, KeyFiles> readKeyFiles(const std::vector<std::string>& paths) {
  std::map<std::string, KeyFiles> found;
  for (const std::string& path : paths) {
    std::optional<std::string> text = readLocalFile(path, kMostKeyFile);
    if (!text) continue;
    const SecretText key(trimmedView(*text));
    // The plain buffer is wiped once key has been built from it, and before the check below, so
    // text that turns out not to be a private key is cleared too.
    sodium_memzero(text->data(), text->size());
    // An identity file can hold something else, such as a public key. Without this text in it the
    // path gets no entry, and importKeys skips it.
    if (key.view().find("PRIVATE KEY") == std::string_view::npos) continue;
    found.emplace(path, KeyFiles{.privateKey = key,
                                 .publicKey = trimmedFile(path + ".pub"),
                                 .certificate = trimmedFile(path + "-cert.pub")});
  }
  return found;
}

// Gives a public key line's type: "ssh-ed25519 AAAA laptop" gives "ssh-ed25519". With no blank
// after the word, the length passed is larger than what is left and substr stops at the end of the
// text.
std::string firstField(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_first_of(" \t", start) - start);
}

// The vault key with the same private key or fingerprint.
std::optional<std::string> keyInVault(const VaultState& vault, const KeyFiles& files,
                                      const std::string& fingerprint) {
  for (const VaultItem& item : vault.ofKind(VaultItemKind::sshKey)) {
    const auto& key = std::get<SshKeyPayload>(item.payload);
    // Both sides are trimmed, so surrounding blank space does not make a key look new. Empty
    // fingerprints are kept out of the match, or two different keys that both lack one would count
    // as the same.
    if (trimmedView(key.privateKey.view()) == files.privateKey.view() ||
        (!fingerprint.empty() && key.fingerprint == fingerprint)) {
      return item.id;
    }
  }
  return std::nullopt;
}

// Stores the keys of the chosen hosts' identity files: for each path, the vault key it is.
Task<std::map<std::string, std::string>> importKeys(VaultRepository& vault,
                                                    const std::vector<SshConfigHost>& chosen) {
  std::vector<std::string> paths;
  for (const SshConfigHost& host : chosen) {
    for (const std::string& path : host.identityFiles) {
      // A path named by several hosts is read once; the list keeps the order of first appearance,
      // which is also the order keys are saved in.
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
  }
  // paths is copied, not moved, because the loop after the await still walks it.
  auto read = [paths] { return readKeyFiles(paths); };
  const std::map<std::string, KeyFiles> files = co_await onWorkerThread(std::move(read));
  std::map<std::string, std::string> keyIds;
  for (const std::string& path : paths) {
    const auto found = files.find(path);
    if (found == files.end()) continue;
    const KeyFiles& file = found->second;
    const std::string fingerprint = fingerprintOfPublicKey(file.publicKey).value_or("");
    std::optional<std::string> id = keyInVault(vault.state().value(), file, fingerprint);
    if (!id) {
      SshKeyPayload key{.name = std::filesystem::path(path).filename().string(),
                        .privateKey = file.privateKey,
                        .publicKey = file.publicKey,
                        .keyType = firstField(file.publicKey),
                        .fingerprint = fingerprint,
                        .certificate = file.certificate,
                        .notes = "Imported from " + path};
      id = co_await vault.saveItem(std::move(key));
    }
    keyIds.emplace(path, std::move(*id));
  }
  co_return keyIds;
}

// Hosts are the same one with the same name in any case, port and user.
std::string hostKey(const std::string& hostname, int port, const std::string& user) {
  // The line breaks keep the fields apart: without them host "a1" on port 22 and host "a" on port
  // 122 would both start with "a122".
  return lowerCase(hostname) + "\n" + std::to_string(port) + "\n" + user;
}

// keyId decides two fields together: with a key the host signs in by public key from the vault,
// without one through the agent. What the configuration leaves out gets a default: port 22, the
// local user, 30 seconds between keep-alives and no agent forwarding.
HostPayload hostPayloadOf(const SshConfigHost& host, const std::optional<std::string>& keyId,
                          const std::string& label, const std::string& localUser) {
  HostPayload payload{.name = host.alias,
                      .hostname = host.hostname,
                      .port = host.port.value_or(22),
                      .username = host.user.value_or(localUser),
                      .protocol = HostProtocol::ssh,
                      .authMethod = keyId ? SshAuthMethod::publicKey : SshAuthMethod::agent,
                      .credentialSource =
                          keyId ? CredentialSource::vault : CredentialSource::inlined,
                      .keyId = keyId,
                      .notes = "Imported from " + label,
                      .startupCommand = host.remoteCommand.value_or(""),
                      .environment = host.environment,
                      .keepAliveSeconds = host.serverAliveInterval.value_or(30),
                      .forwardAgent = host.forwardAgent.value_or(false)};
  return payload;
}

} // namespace

VaultHostIndex::VaultHostIndex(const std::vector<VaultItem>& vaultHosts) {
  // Each item must hold a HostPayload, as std::get throws on any other kind.
  for (const VaultItem& item : vaultHosts) {
    const auto& saved = std::get<HostPayload>(item.payload);
    m_keys.insert(hostKey(saved.hostname, saved.port, saved.username));
  }
}

bool VaultHostIndex::has(const SshConfigHost& host, const std::string& localUser) const {
  return m_keys.contains(
      hostKey(host.hostname, host.port.value_or(22), host.user.value_or(localUser)));
}

Task<SshConfigImportCount> importSshConfigHosts(VaultRepository& vault,
                                                std::vector<SshConfigHost> chosen, bool withKeys,
                                                std::string label, std::string localUser) {
  std::map<std::string, std::string> keyIds;
  if (withKeys) keyIds = co_await importKeys(vault, chosen);
  // Each host's id is chosen first, so a host can name its jump host before either is stored,
  // and every host is stored in one write.
  std::map<std::string, std::string> hostIds; // alias → its item
  for (const SshConfigHost& host : chosen) hostIds.emplace(host.alias, newUuid());
  std::vector<std::string> keysUsed;
  std::vector<VaultRepository::ItemSave> saves;
  for (const SshConfigHost& host : chosen) {
    std::optional<std::string> keyId;
    // The first identity file with a vault key wins. If a host names two readable keys, importKeys
    // handles both, but the host points at the first, and the second is counted only if another
    // host uses it.
    for (const std::string& path : host.identityFiles) {
      const auto found = keyIds.find(path);
      if (found == keyIds.end()) continue;
      keyId = found->second;
      if (std::find(keysUsed.begin(), keysUsed.end(), *keyId) == keysUsed.end()) {
        keysUsed.push_back(*keyId);
      }
      break;
    }
    HostPayload payload = hostPayloadOf(host, keyId, label, localUser);
    // hostIds holds just the chosen hosts, so a jump host left out of the import gives no
    // jumpHostId. A host that names itself is not linked either.
    const auto jump = host.proxyJump ? hostIds.find(*host.proxyJump) : hostIds.end();
    if (jump != hostIds.end() && *host.proxyJump != host.alias) payload.jumpHostId = jump->second;
    saves.push_back({.payload = std::move(payload), .id = hostIds.at(host.alias)});
  }
  // Any keys were saved before this point, so when this write fails they stay in the vault, and a
  // later import can find them through keyInVault.
  co_await vault.saveItems(std::move(saves));
  co_return SshConfigImportCount{.hosts = chosen.size(), .keys = keysUsed.size()};
}

std::string importedMessage(const SshConfigImportCount& count) {
  std::string text =
      "Imported " + std::to_string(count.hosts) + " host" + (count.hosts == 1 ? "" : "s");
  if (count.keys > 0) {
    text += " and " + std::to_string(count.keys) + " key" + (count.keys == 1 ? "" : "s");
  }
  return text + ".";
}

} // namespace vesk
