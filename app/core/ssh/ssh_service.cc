/*
 * Builds a signed-in SSH connection from a request, either straight to the target or over one jump
 * host. Ports are checked first, then an agent is looked for, a socket is obtained, keys are read,
 * and the sign-in runs over that socket. With a jump host the same steps run for it first, and the
 * target's socket is then one end of a local pair relayed over a channel of the jump session. Each
 * session's pump starts only once its sign-in has ended. The finished connection takes over the
 * sessions, the relay and the agent.
 */
#include "app/core/ssh/ssh_service.h"

#include "app/core/async/with_timeout.h"
#include "app/core/failure.h"
#include "app/core/ssh/proxy_tunnel.h"
#include "app/core/ssh/ssh_agent_client.h"
#include "app/core/ssh/agent_key_pair.h"
#include "app/core/ssh/connection_keys.h"
#include "app/core/net/tcp_dial.h"

#include <sys/socket.h>

#include <cerrno>

namespace vesk {
namespace {

constexpr char kPortRange[] = "Enter a port between 1 and 65535.";
constexpr char kProxyPortRange[] = "Enter the proxy address and a port between 1 and 65535.";

bool validPort(int port) { return port >= 1 && port <= 65535; }

// Ports outside TCP's range would be cut to 16 bits by the socket calls: another port would be
// dialled than the one the host key is pinned for.
void requireValidPorts(const SshConnectRequest& request) {
  // Port 65558, for example, would be cut to 65558 - 65536 = 22 and reach the ordinary SSH port.
  // The jump host's port counts only when there is a jump host.
  if (!validPort(request.port) || (request.jump && !validPort(request.jump->port))) {
    throw SshFailure(kPortRange);
  }
  // The second entry is null without a jump host, and a proxy that is not set may hold any port
  // number.
  for (const HostProxy* proxy :
       {&request.options.proxy, request.jump ? &request.jump->options.proxy : nullptr}) {
    if (proxy && proxy->isSet() && !validPort(proxy->port)) throw SshFailure(kProxyPortRange);
  }
}

} // namespace

SshService::SshService(std::function<std::int64_t()> now, SshLimits limits)
    : m_now(std::move(now)), m_limits(limits) {}

// The parameters are taken by value because the coroutine still reads them, also for its error
// sentences, after it has been suspended.
Task<UniqueFd> SshService::dial(std::string host, int port, HostProxy proxy) {
  if (proxy.isSet()) {
    const std::string label = proxy.host + ":" + std::to_string(proxy.port);
    ProxyTarget target{.kind = proxy.kind == HostProxyKind::http ? ProxyKind::http : ProxyKind::socks5,
                       .proxyHost = proxy.host,
                       .proxyPort = proxy.port,
                       .targetHost = host,
                       .targetPort = port};
    if (!proxy.username.empty()) target.username = proxy.username;
    if (!proxy.password.empty()) target.password = proxy.password;
    const ProxyLimits limits{.connect = m_limits.connect, .handshake = m_limits.proxyHandshake};
    try {
      co_return co_await connectThroughProxy(std::move(target), limits);
    } catch (const ProxyFailure& failure) {
      throw SshFailure(failure.message(), failure.detail());
    } catch (const TimeoutError&) {
      throw SshFailure("The proxy at " + label + " did not answer.");
    }
  }
  // Reached only when no proxy is set, since the branch above either returns a socket or throws.
  try {
    co_return co_await dialTcp(host, port, m_limits.connect);
  } catch (const SocketError& error) {
    throw SshFailure("No route to " + host + " on port " + std::to_string(port) + ".",
                     error.what());
  } catch (const TimeoutError&) {
    throw SshFailure(host + " did not answer on port " + std::to_string(port) + ".");
  }
}

// Fills relay in the caller's frame, which stays alive because the caller awaits this task. The
// jump session's pump must already be running, as nextRound resumes only after a pumped round or a
// close.
Task<UniqueFd> SshService::tunnelThrough(std::shared_ptr<SshSession> jump, std::string host,
                                         int port, std::unique_ptr<ChannelRelay>& relay) {
  auto channel = std::make_unique<SshChannel>(jump);
  int opened;
  // The session is non-blocking, so SSH_AGAIN means the server's answer is still due and the same
  // call is repeated to carry the open on.
  while ((opened = ssh_channel_open_forward(channel->get(), host.c_str(), port, "127.0.0.1", 0)) ==
         SSH_AGAIN) {
    jump->flushSoon();
    co_await jump->nextRound();
    // Checked before the loop calls libssh again: a disconnect during the wait frees the session's
    // channels and leaves get() null.
    if (!channel->get() || jump->closed()) throw std::runtime_error(jump->closeReason());
  }
  if (opened != SSH_OK) throw std::runtime_error(ssh_get_error(jump->get()));
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::runtime_error(g_strerror(errno));
  }
  // The relay owns the channel and one end of the pair. The other end goes back to the caller, who
  // signs in over it as over a dialled socket.
  relay = std::make_unique<ChannelRelay>(std::move(channel), UniqueFd(ends[1]));
  co_return UniqueFd(ends[0]);
}

namespace {

// The agent to sign in with for credentials that use it: its socket, once it is known to hold
// keys. Nothing for credentials that do not use it.
Task<std::optional<std::string>> agentFor(SshCredentials credentials, SshAgentClient* agent) {
  // The agent is a borrowed pointer, so the caller must keep its owner alive until this task ends.
  if (!credentials.useAgent || !agent) co_return std::nullopt;
  const std::vector<AgentKeyPair> keyPairs = co_await agentKeyPairs(*agent);
  if (keyPairs.empty()) {
    throw SshFailure("The SSH agent on this device holds no keys. Add one with ssh-add, or choose "
                     "a key from the vault.");
  }
  // Only the path is handed on: the sign-in opens its own relay to that socket.
  co_return agent->path();
}

} // namespace

Task<std::unique_ptr<SshConnection>> SshService::connect(SshConnectRequest request) {
  requireValidPorts(request);
  // The agent: for agent keys (the target's or the jump host's), which need it, or for
  // forwarding, which does without.
  std::unique_ptr<SshAgentClient> agent;
  const bool agentKeys =
      request.credentials.useAgent || (request.jump && request.jump->credentials.useAgent);
  if (agentKeys || request.options.forwardAgent) {
    try {
      agent = co_await SshAgentClient::connect();
    } catch (const AgentFailure& failure) {
      // When the agent was wanted for forwarding alone, the failure is dropped and agent stays
      // null, which later selects the in-app agent.
      if (agentKeys) {
        throw SshFailure("No SSH agent is running on this device. Start one, or choose a key "
                         "from the vault.",
                         failure.message());
      }
    }
  }
  // Shared by both sign-ins, so the jump host's key is judged and pinned by the same rules as the
  // target's.
  auto hostKeys = std::make_shared<const HostKeyCheck>(HostKeyCheck{
      .knownHosts = std::move(request.knownHosts),
      .ask = std::move(request.askHostKey),
      .pin = std::move(request.pinHostKey),
      .now = m_now});
  // The path: straight to the target, or through the jump host (one level).
  std::shared_ptr<SshSession> jump;
  std::unique_ptr<ChannelRelay> relay;
  UniqueFd socket;
  if (request.jump) {
    UniqueFd jumpSocket =
        co_await dial(request.jump->host, request.jump->port, request.jump->options.proxy);
    ConnectionKeys jumpKeyPairs = co_await readConnectionKeys(request.jump->credentials, false);
    auto jumpKeys = std::make_shared<const std::vector<SshKey>>(std::move(jumpKeyPairs.pairs));
    std::optional<std::string> jumpAgent = co_await agentFor(request.jump->credentials, agent.get());
    SignInRequest jumpSignIn{.host = request.jump->host,
                             .port = request.jump->port,
                             .credentials = request.jump->credentials,
                             .keys = jumpKeys,
                             .agentSocket = std::move(jumpAgent),
                             .hostKeys = hostKeys,
                             .prompter = request.prompter,
                             .limit = m_limits.signIn};
    jump = co_await signIn(std::move(jumpSocket), std::move(jumpSignIn));
    // Must come after the sign-in, which waits on the socket itself, and before the tunnel, which
    // waits on the pump.
    jump->startPump();
    // The jump host is given the target's name as written and makes the connection to it from its
    // side.
    socket = co_await tunnelThrough(jump, request.host, request.port, relay);
  } else {
    socket = co_await dial(request.host, request.port, request.options.proxy);
  }
  // Forwarding without an agent on this device is served by one in the app, from these keys.
  const bool inAppAgent = request.options.forwardAgent && !agent;
  ConnectionKeys keyPairs = co_await readConnectionKeys(request.credentials, inAppAgent);
  auto keys = std::make_shared<const std::vector<SshKey>>(std::move(keyPairs.pairs));
  std::optional<std::string> targetAgent = co_await agentFor(request.credentials, agent.get());
  SignInRequest signInRequest{.host = request.host,
                              .port = request.port,
                              .credentials = request.credentials,
                              .keys = keys,
                              .agentSocket = std::move(targetAgent),
                              .hostKeys = hostKeys,
                              .prompter = request.prompter,
                              .limit = m_limits.signIn};
  // The limit applies to each sign-in separately: with the default 20000 ms, a jump host and a
  // target may take up to 40 seconds together.
  std::shared_ptr<SshSession> target = co_await signIn(std::move(socket), std::move(signInRequest));
  target->startPump();
  // On a direct path jump and relay are both null here.
  auto connection = std::make_unique<SshConnection>(std::move(target), std::move(jump),
                                                   std::move(relay), request.options.keepAliveSeconds);
  // The agent is given away only now because agentFor borrowed it for both sign-ins. It may be
  // null.
  connection->useAgent(std::move(agent), request.options.forwardAgent);
  if (keyPairs.inAppAgent) connection->forwardInAppAgent(std::move(keyPairs.inAppAgent));
  co_return connection;
}

} // namespace vesk
