/*
 * Imports the keys of an OpenSSH known_hosts file as pins in the vault. importKnownHosts gets the
 * path, copies the vault's SSH addresses and has a worker thread read and parse the file. There
 * knownHostsToPin reduces the entries to one key per address, named as the vault names its hosts.
 * Back from the worker, pinKnownHosts saves the addresses that have no pin yet, and a snack tells
 * the counts or the failure. Existing pins are never replaced on this path.
 */
#include "app/features/trust/known_hosts_import.h"

#include "app/core/async/worker.h"
#include "app/core/failure.h"
#include "app/core/local_files.h"
#include "app/core/lower_case.h"
#include "app/design/overlays.h"
#include "app/features/hosts/host_form.h"
#include "app/features/shell/ssh_folder_file.h"

#include <algorithm>
#include <map>
#include <optional>

namespace vesk {
namespace {

// The largest known_hosts file read.
constexpr std::size_t kMostKnownHostsFile = 64 * 1024 * 1024;

// Best first: the position is the rank that betterThan compares, so reordering the list changes
// which of a host's keys gets pinned.
constexpr const char* kPreferredTypes[] = {"ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp521",
                                           "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp256"};

// The type's place in the preference, best first; none outside it.
std::optional<std::size_t> rankOf(const std::string& type) {
  const auto found = std::find(std::begin(kPreferredTypes), std::end(kPreferredTypes), type);
  if (found == std::end(kPreferredTypes)) return std::nullopt;
  return static_cast<std::size_t>(found - std::begin(kPreferredTypes));
}

// True only for a strictly better rank: ssh-rsa (1) replaces ecdsa-sha2-nistp256 (4), but not
// another ssh-rsa. A type outside the list replaces nothing, and any listed type replaces it.
bool betterThan(const std::string& candidate, const std::string& kept) {
  const std::optional<std::size_t> rank = rankOf(candidate);
  const std::optional<std::size_t> keptRank = rankOf(kept);
  return rank && (!keptRank || *rank < *keptRank);
}

// The vault's addresses, found by name in lower case (OpenSSH writes names in lower case) and
// port, or by the hash of a hashed name.
class VaultAddresses {
public:
  // Keeps a reference to the list, which has to outlive this object.
  explicit VaultAddresses(const std::vector<HostAddress>& addresses) : m_addresses(addresses) {
    for (const HostAddress& address : addresses) {
      m_byName[keyOf(address.first, address.second)].push_back(address);
    }
  }

  // Every vault address the entry stands for (hosts whose names differ only in case are
  // several).
  std::vector<HostAddress> of(const KnownHostEntry& entry) const {
    if (!entry.hashed) {
      const auto found = m_byName.find(keyOf(entry.host, entry.port));
      return found == m_byName.end() ? std::vector<HostAddress>() : found->second;
    }
    std::vector<HostAddress> found;
    // A hash can't be turned back into a name, so each vault address is tried against it, as
    // written and in lower case. For a vault host "Web" the second try finds a hash made from
    // "web".
    for (const auto& [host, port] : m_addresses) {
      if (hashedNameMatches(*entry.hashed, host, port) ||
          hashedNameMatches(*entry.hashed, lowerCase(host), port)) {
        found.emplace_back(host, port);
      }
    }
    return found;
  }

private:
  static std::string keyOf(const std::string& host, int port) {
    return KnownHostPayload::keyFor(lowerCase(host), port);
  }

  const std::vector<HostAddress>& m_addresses;
  std::map<std::string, std::vector<HostAddress>> m_byName;
};

// An empty failure means that the file was read; entries is filled only then.
struct ReadKnownHosts {
  std::vector<KnownHostEntry> entries;
  std::string failure;
};

// Runs on a worker thread.
ReadKnownHosts readKnownHosts(const std::string& path, const std::vector<HostAddress>& addresses) {
  const std::optional<std::string> text = readLocalFile(path, kMostKnownHostsFile);
  if (!text) {
    return {.failure = unreadableFileMessage(path, kMostKnownHostsFile)};
  }
  return {.entries = knownHostsToPin(parseKnownHosts(*text), addresses)};
}

} // namespace

// Drops exact duplicates only. "Web" and "web" on the same port both stay, so that each spelling
// can get its own pin.
std::vector<HostAddress> addressesOf(const std::vector<VaultItem>& hosts) {
  std::vector<HostAddress> addresses;
  for (const VaultItem& item : hosts) {
    const auto& host = std::get<HostPayload>(item.payload);
    if (!signsInOverSsh(host.protocol)) continue;
    HostAddress address{host.hostname, host.port};
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
      addresses.push_back(std::move(address));
    }
  }
  return addresses;
}

std::vector<KnownHostEntry> knownHostsToPin(const std::vector<KnownHostEntry>& entries,
                                            const std::vector<HostAddress>& addresses) {
  const VaultAddresses vaultAddresses(addresses);
  std::vector<KnownHostEntry> kept;
  std::map<std::string, std::size_t> byAddress; // keyFor → place in kept
  // Keeps one entry per address. The first one takes a place in kept, and a better type later
  // takes over that same place, so the order of first appearance remains. The map stores an index
  // because kept may move its elements as it grows.
  const auto keep = [&](KnownHostEntry entry) {
    const std::string key = KnownHostPayload::keyFor(entry.host, entry.port);
    const auto found = byAddress.find(key);
    if (found == byAddress.end()) {
      byAddress.emplace(key, kept.size());
      kept.push_back(std::move(entry));
    } else if (betterThan(entry.keyType, kept[found->second].keyType)) {
      kept[found->second] = std::move(entry);
    }
  };
  for (const KnownHostEntry& entry : entries) {
    // Pinned as the vault's hosts write their names, so that their connects find the pin.
    const std::vector<HostAddress> found = vaultAddresses.of(entry);
    // A plain name the vault doesn't have is still kept under its own name. A hashed one without a
    // match is dropped, as there is no name to pin it under.
    if (found.empty() && !entry.hashed) keep(entry);
    for (const auto& [host, port] : found) {
      // Copied for each match, since one entry can stand for several vault hosts. The hash is
      // cleared because the entry now carries a plain name.
      KnownHostEntry named = entry;
      named.host = host;
      named.port = port;
      named.hashed.reset();
      keep(std::move(named));
    }
  }
  return kept;
}

Task<KnownHostsImportCount> pinKnownHosts(VaultRepository& vault,
                                          std::vector<KnownHostEntry> entries, std::int64_t now) {
  KnownHostsImportCount count;
  std::vector<VaultRepository::ItemSave> pins;
  // A reference to the vault's own map, used only before the wait below.
  const std::map<std::string, KnownHostPayload>& pinned = vault.knownHosts().value();
  for (KnownHostEntry& entry : entries) {
    const auto found = pinned.find(KnownHostPayload::keyFor(entry.host, entry.port));
    if (found != pinned.end()) {
      // An address already pinned is skipped whatever the file says; a fingerprint that differs is
      // only counted, for the message.
      if (found->second.fingerprint != entry.fingerprint) ++count.different;
      continue;
    }
    pins.push_back({.payload = KnownHostPayload{.hostname = std::move(entry.host),
                                                .port = entry.port,
                                                .keyType = std::move(entry.keyType),
                                                .fingerprint = std::move(entry.fingerprint),
                                                .firstSeenAt = now}});
  }
  // Counted before the pins are moved away. If the save throws, no count is returned and
  // importKnownHosts shows the error.
  count.pinned = pins.size();
  if (!pins.empty()) co_await vault.saveItems(std::move(pins)); // one write for them all
  co_return count;
}

// With 2 pinned and 1 different: "Pinned 2 hosts. 1 already pinned with a different key was left
// as it was."
std::string knownHostsImportMessage(const KnownHostsImportCount& count) {
  if (count.pinned == 0 && count.different == 0)
    return "Every host in that file is already pinned.";
  std::string text;
  if (count.pinned > 0) {
    text =
        "Pinned " + std::to_string(count.pinned) + " host" + (count.pinned == 1 ? "" : "s") + ".";
  }
  if (count.different > 0) {
    const bool one = count.different == 1;
    text += (text.empty() ? "" : " ") + std::to_string(count.different) +
            " already pinned with a different key " + (one ? "was" : "were") + " left as " +
            (one ? "it was" : "they were") + ".";
  }
  return text;
}

Task<void> importKnownHosts(Gtk::Widget& context, VaultRepository& vault,
                            PlatformRegistry& platform, std::int64_t now) {
  const std::optional<std::string> path =
      co_await sshFileOrChosen(platform, "known_hosts", "Import known_hosts");
  // No path means the chooser was cancelled, so nothing is shown.
  if (!path) co_return;
  // The addresses are copied here, before the worker starts, so that the worker thread never
  // touches the vault.
  auto read = [path = *path, addresses = addressesOf(vault.hosts().value())] {
    return readKnownHosts(path, addresses);
  };
  ReadKnownHosts file = co_await onWorkerThread(std::move(read));
  if (!file.failure.empty()) {
    design::showGSnack(context, file.failure, design::GTone::danger);
    co_return;
  }
  try {
    const KnownHostsImportCount count = co_await pinKnownHosts(vault, std::move(file.entries), now);
    // Success is for at least one new pin; when nothing was added the tone is only informative.
    design::showGSnack(context, knownHostsImportMessage(count),
                       count.pinned > 0 ? design::GTone::success : design::GTone::info);
  } catch (const std::exception& failure) {
    design::showGSnack(context, userMessage(failure), design::GTone::danger);
  }
}

} // namespace vesk
