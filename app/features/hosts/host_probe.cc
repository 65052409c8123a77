/*
 * Learns which system a saved host runs by connecting to it and asking, then writes the answer
 * into the vault. probe decides whether a host qualifies and marks it as in progress, reach makes
 * the connection and saves through storeDetectedOs, and probeUnidentified hands probe the hosts
 * that still lack a system. A connection that fails ends in a debug message and an empty result.
 */
#include "app/features/hosts/host_probe.h"

#include "app/core/ssh/credential_resolution.h"
#include "app/core/ssh/os_probe.h"
#include "app/features/hosts/host_form.h"

#include <glib.h>

namespace vesk {

Task<void> storeDetectedOs(VaultRepository& vault, std::string hostId, HostOs os,
                           std::int64_t now) {
  const HostPayload* host = liveItemOf<HostPayload>(vault.state().value(), hostId);
  if (!host) co_return;
  // The same system found again saves nothing, so the time of the first finding stays, even after
  // a forced probe.
  if (host->osId == os.id && host->osName == os.name && host->osDetectedAt) co_return;
  HostPayload found =
      host->copyWith(HostChanges{.osId = os.id, .osName = os.name, .osDetectedAt = now});
  co_await vault.saveItem(std::move(found), hostId);
}

HostProbe::HostProbe(VaultRepository& vault, SshService& ssh, std::function<std::int64_t()> now)
    : m_vault(vault), m_ssh(ssh), m_now(std::move(now)) {}

Task<std::optional<HostOs>> HostProbe::probe(std::string hostId, bool force) {
  // Nothing is awaited between this check and the insert below, so a second call for the host
  // finds the mark and leaves.
  if (m_probing.value().contains(hostId)) co_return std::nullopt;
  const HostPayload* host = liveItemOf<HostPayload>(m_vault.state().value(), hostId);
  if (!host) co_return std::nullopt;
  if (!host->osId.empty() && !force) co_return HostOs{.id = host->osId, .name = host->osName};
  if (!signsInOverSsh(host->protocol) || !host->hasSecret()) co_return std::nullopt;
  const HostPayload payload = *host; // the vault's copy may change while this waits
  std::set<std::string> probing = m_probing.value();
  probing.insert(hostId);
  m_probing.set(std::move(probing));
  std::optional<HostOs> found;
  std::string failure;
  try {
    found = co_await reach(hostId, payload);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure.empty()) {
    g_debug("OS probe for %s did not complete: %s", payload.name.c_str(), failure.c_str());
  }
  // Read afresh, because other hosts' probes may have begun or ended during the wait and an older
  // copy would undo their marks.
  probing = m_probing.value();
  probing.erase(hostId);
  m_probing.set(std::move(probing));
  co_return found;
}

Task<std::optional<HostOs>> HostProbe::reach(std::string hostId, HostPayload host) {
  // Nobody is asked anything: an unpinned key or a question ends the probe.
  SshConnectRequest request =
      connectRequestFor(host, m_vault.state().value(), m_vault.knownHosts().value());
  request.askHostKey = [](HostKeyPrompt) -> Task<bool> { co_return false; };
  request.pinHostKey = [](KnownHostPayload) -> Task<void> { co_return; };
  std::unique_ptr<SshConnection> connection = co_await m_ssh.connect(std::move(request));
  std::optional<HostOs> found;
  std::exception_ptr failure;
  // A handler cannot co_await, and the connection must be closed on both paths, so the exception
  // is kept, the connection closed, and only then is it thrown on. A failed save also ends here,
  // and probe then reports nothing found.
  try {
    found = co_await probeOs(*connection);
    if (found) co_await storeDetectedOs(m_vault, hostId, *found, m_now());
  } catch (...) {
    failure = std::current_exception();
  }
  connection->close();
  if (failure) std::rethrow_exception(failure);
  co_return found;
}

Task<void> HostProbe::probeUnidentified() {
  std::vector<std::string> waiting;
  const std::map<std::string, KnownHostPayload>& pinned = m_vault.knownHosts().value();
  for (const VaultItem& item : m_vault.state().value().items) {
    const HostPayload* host = item.deleted ? nullptr : std::get_if<HostPayload>(&item.payload);
    if (!host || !signsInOverSsh(host->protocol) || !host->osId.empty()) continue;
    if (!pinned.contains(KnownHostPayload::keyFor(host->hostname, host->port))) continue;
    // insert tells whether the id is new. It is noted before the probe runs, so a host that fails
    // is not queued again.
    if (m_tried.insert(item.id).second) waiting.push_back(item.id);
  }
  for (const std::string& id : waiting) co_await probe(id);
}

} // namespace vesk
