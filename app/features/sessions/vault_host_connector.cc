/*
 * Connects a session attempt to its vault host and hands the attempt what it opened: a shell, a
 * file client, or a telnet, serial or mosh channel. connect looks the host up and turns exceptions
 * into a failure on the attempt, while connectHost picks the path by transport. SSH and Mosh both
 * sign in through dialSsh. An attempt can be superseded during any wait, so the steps after a wait
 * check for that or leave it to the attempt. What is learned on the way, such as host keys, the
 * system found and the time of connecting, is saved to the vault.
 */
#include "app/features/sessions/vault_host_connector.h"

#include "app/core/failure.h"
#include "app/core/ssh/credential_resolution.h"
#include "app/core/ssh/mosh_start.h"
#include "app/core/ssh/os_probe.h"
#include "app/core/terminal/find_executable.h"
#include "app/core/terminal/serial_channel.h"
#include "app/core/terminal/telnet_channel.h"
#include "app/features/hosts/host_probe.h"
#include "app/features/sessions/shell_start_line.h"

#include <glib.h>

namespace vesk {
namespace {

constexpr char kHostGone[] = "That host is no longer in the vault.";
constexpr char kConnectionFailed[] = "The connection failed.";
constexpr char kStartLineRefused[] =
    "The host's start folder or environment holds control characters, so it was not sent.";
// 30 × 86,400,000 is more than a signed 32-bit integer holds, hence the 64-bit type.
constexpr std::int64_t kOsKnownFor = 2'592'000'000; // 30 days, in milliseconds

} // namespace

VaultHostConnector::VaultHostConnector(VaultRepository& vault, SshService& ssh,
                                       PlatformRegistry& platform,
                                       std::function<std::int64_t()> now)
    : m_vault(vault), m_ssh(ssh), m_platform(platform), m_now(std::move(now)) {}

// Returns a copy, so callers can hold the item across waits while the vault changes.
std::optional<VaultItem> VaultHostConnector::host(const std::string& id) const {
  const VaultState& vault = m_vault.state().value();
  if (!liveItemOf<HostPayload>(vault, id)) return std::nullopt;
  return *vault.byId(id);
}

Task<void> VaultHostConnector::connect(SessionAttempt attempt) {
  const SessionState* session = attempt.session();
  if (!session || !session->hostId) co_return;
  const std::optional<VaultItem> item = host(*session->hostId);
  if (!item) {
    attempt.fail(kHostGone);
    co_return;
  }
  // A failure carries its sentence; anything else is a failed connection with its text as the
  // detail. Either is ignored by an attempt that was superseded meanwhile.
  std::optional<std::pair<std::string, std::optional<std::string>>> failure;
  try {
    co_await connectHost(attempt, *item);
  } catch (const SerialFailure& serial) {
    // A serial failure is shown by its message alone, without a detail.
    failure.emplace(serial.message(), std::nullopt);
  } catch (const Failure& known) {
    // These kinds carry a message fit to show as it is. The message of any other Failure becomes
    // the detail under the general sentence.
    const bool ownSentence = dynamic_cast<const SshFailure*>(&known) ||
                             dynamic_cast<const TelnetFailure*>(&known) ||
                             dynamic_cast<const ProxyFailure*>(&known);
    if (ownSentence) {
      failure.emplace(known.message(), known.detail().empty()
                                           ? std::nullopt
                                           : std::optional<std::string>(known.detail()));
    } else {
      failure.emplace(kConnectionFailed, known.message());
    }
  } catch (const std::exception& other) {
    failure.emplace(kConnectionFailed, other.what());
  }
  if (failure) attempt.fail(failure->first, failure->second);
}

Task<void> VaultHostConnector::connectHost(SessionAttempt& attempt, VaultItem item) {
  const HostPayload host = std::get<HostPayload>(item.payload);
  const SessionState* session = attempt.session();
  const SessionKind kind = session->kind;
  switch (session->transport) {
  case SessionTransport::ssh: {
    std::unique_ptr<SshConnection> dialled = co_await dialSsh(attempt, host);
    // The attempt takes over the connection here, and it is reached through the attempt from now
    // on. If the attempt does not keep it, nothing more is opened.
    if (!attempt.keep(std::move(dialled))) co_return;
    SshConnection& connection = *attempt.connection();
    if (kind == SessionKind::terminal) {
      co_await startShell(attempt, connection, host);
    } else {
      std::shared_ptr<SftpClient> sftp = co_await connection.sftp();
      attempt.openFiles(std::move(sftp));
    }
    // Spawned, not awaited, so that a usable session does not wait for the probe. identify takes
    // the attempt, id and host by value because it can run on after this coroutine has ended.
    m_identifying.spawn(identify(attempt, connection, item.id, host));
    break;
  }
  case SessionTransport::telnet: {
    const std::shared_ptr<TerminalEmulator> terminal = session->terminal;
    std::unique_ptr<TelnetChannel> channel = co_await TelnetChannel::connect(
        host.hostname, host.port, terminal->columns(), terminal->rows());
    attempt.attach(std::move(channel));
    break;
  }
  case SessionTransport::serial: {
    std::unique_ptr<TerminalChannel> line =
        co_await SerialChannel::open(m_platform.serialPorts(), host.serial);
    attempt.attach(std::move(line));
    break;
  }
  case SessionTransport::mosh: co_await connectMosh(attempt, host, item.id); break;
  case SessionTransport::local:
    throw Failure(kConnectionFailed, "This kind of connection is not available here.");
  }
  // Runs after the transport's own steps, so a connection that threw leaves the stored time as it
  // was.
  if (!attempt.superseded()) co_await noteConnected(item.id);
}

// A session that works is not failed by the note of when it connected.
Task<void> VaultHostConnector::noteConnected(std::string hostId) {
  std::string failure;
  try {
    co_await storeLastConnected(std::move(hostId));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure.empty()) g_debug("The time of a connection was not stored: %s", failure.c_str());
}

Task<std::unique_ptr<SshConnection>> VaultHostConnector::dialSsh(SessionAttempt& attempt,
                                                                 const HostPayload& host) {
  SshConnectRequest request =
      connectRequestFor(host, m_vault.state().value(), m_vault.knownHosts().value());
  // The callbacks hold their own copy of the attempt, not the caller's reference, and are mutable
  // because asking changes that copy.
  request.askHostKey = [attempt](HostKeyPrompt prompt) mutable {
    return attempt.askAboutHostKey(std::move(prompt));
  };
  request.pinHostKey = [this](KnownHostPayload key) { return pin(std::move(key)); };
  request.prompter =
      [attempt](AuthPrompt question) mutable -> Task<std::optional<std::vector<SecretText>>> {
    // The inner lambda is the coroutine and captures nothing: its parameters are moved or copied
    // into its frame. Captures would live in the lambda object, which may be gone when the answer
    // arrives.
    return [](SessionAttempt asking,
              AuthPrompt asked) -> Task<std::optional<std::vector<SecretText>>> {
      co_return co_await asking.askForInput(std::move(asked));
    }(attempt, std::move(question));
  };
  co_return co_await m_ssh.connect(std::move(request));
}

// Signs in over SSH only to start mosh-server; the session is then the local mosh-client,
// which talks to the server over UDP.
Task<void> VaultHostConnector::connectMosh(SessionAttempt& attempt, const HostPayload& host,
                                           const std::string& hostId) {
  // This and the jump host or proxy check come before dialling, so nobody is asked to sign in for
  // a session that cannot start.
  const std::optional<std::string> client = findMoshClient();
  if (!client) {
    throw SshFailure("Mosh needs mosh-client on this device. Install the mosh package, or connect "
                     "over SSH.");
  }
  if (host.jumpHostId || host.proxy.isSet()) {
    throw SshFailure("Mosh talks to the host directly over UDP, so it cannot go through a jump "
                     "host or proxy. Connect over SSH instead.");
  }
  // Unlike in the SSH case, the attempt never keeps this connection, so each way out from here has
  // to close it.
  std::unique_ptr<SshConnection> connection = co_await dialSsh(attempt, host);
  if (attempt.superseded()) {
    connection->close();
    co_return;
  }
  std::optional<MoshServerInfo> server;
  // Held until the connection is closed, then thrown again for connect to report.
  std::exception_ptr failure;
  try {
    // Awaited here, unlike for SSH, because the connection closes soon after and the probe needs
    // it open.
    co_await identify(attempt, *connection, hostId, host);
    // A session closed meanwhile starts no server on the host.
    if (!attempt.superseded()) server = co_await startMoshServer(*connection, host.moshServer);
  } catch (...) {
    failure = std::current_exception();
  }
  connection->close();
  if (failure) std::rethrow_exception(failure);
  if (!server) co_return;
  const std::string address = co_await resolveForMosh(host.hostname);
  // Fetched only after the last wait, since the session may have ended during the sign-in or the
  // address lookup.
  const SessionState* session = attempt.session();
  if (!session) co_return;
  attempt.attach(startMoshClient(address, *client, session->terminal->columns(),
                                 session->terminal->rows(), *server));
}

Task<void> VaultHostConnector::identify(SessionAttempt attempt, SshConnection& connection,
                                        std::string hostId, HostPayload host) {
  // A system found 29 days ago is taken as known and one found 31 days ago is probed again. A
  // missing id or time also leads to a probe.
  if (!host.osId.empty() && host.osDetectedAt && m_now() - *host.osDetectedAt <= kOsKnownFor) {
    co_return;
  }
  const std::optional<HostOs> found = co_await probeOs(connection);
  if (!found || attempt.superseded()) co_return;
  // Set before the store, so the session has the system even when saving it fails.
  attempt.setOsId(found->id);
  // Detection never interrupts the person: a failed store is only noted.
  std::string failure;
  try {
    co_await storeDetectedOs(m_vault, hostId, *found, m_now());
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure.empty()) g_debug("The system found on a host was not stored: %s", failure.c_str());
}

Task<void> VaultHostConnector::startShell(SessionAttempt& attempt, SshConnection& connection,
                                          const HostPayload& host) {
  const SessionState* session = attempt.session();
  if (!session || !session->terminal) co_return;
  // A shared handle of its own keeps the emulator alive while the shell opens, as it may be
  // written to afterwards.
  const std::shared_ptr<TerminalEmulator> terminal = session->terminal;
  std::unique_ptr<SshShellChannel> shell =
      co_await connection.shell(terminal->columns(), terminal->rows(), host.environment);
  // Built only once the shell is open, because the variables were offered with it and the rejected
  // ones go into this line's making. No value means the line was refused; an empty one means there
  // is nothing to send.
  const std::optional<std::string> line = shellStartLine(
      connection.rejected(), host.environment, host.initialPath, host.startupCommand);
  // Said in the terminal itself, above what the host prints: the session goes on without it.
  if (!line) terminal->write(std::string(kStartLineRefused) + "\r\n");
  // Attached before the start line is sent, so that the line has a shell to go to.
  attempt.attach(std::move(shell));
  if (line && !line->empty()) attempt.send(*line);
}

// Saves a host key under the id of the item already pinned for the same hostname and port, if
// there is one, so that a changed key takes its place instead of standing beside it. If several
// match, the last one found is used.
Task<void> VaultHostConnector::pin(KnownHostPayload key) {
  std::optional<std::string> earlier;
  const std::string place = KnownHostPayload::keyFor(key.hostname, key.port);
  for (const VaultItem& item : m_vault.state().value().ofKind(VaultItemKind::knownHost)) {
    const auto& pinned = std::get<KnownHostPayload>(item.payload);
    if (KnownHostPayload::keyFor(pinned.hostname, pinned.port) == place) earlier = item.id;
  }
  co_await m_vault.saveItem(std::move(key), earlier);
}

// Reads the host again instead of using the copy the connection began with, so edits made while
// connecting are not overwritten by older values. A host deleted meanwhile is not saved back.
Task<void> VaultHostConnector::storeLastConnected(std::string hostId) {
  const std::optional<VaultItem> item = host(hostId);
  if (!item) co_return;
  const HostPayload& payload = std::get<HostPayload>(item->payload);
  // Named before the wait: a braced temporary passed into a coroutine is not safe here.
  const HostChanges changes{.lastConnectedAt = m_now()};
  HostPayload connected = payload.copyWith(changes);
  co_await m_vault.saveItem(std::move(connected), item->id);
}

} // namespace vesk
