#include "app/core/ssh/ssh_service.h"

#include "app/core/async/with_timeout.h"
#include "app/core/failure.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/ssh/tcp_dial.h"

namespace vesk {
namespace {

// The key pairs to offer, in order.
std::vector<SshKey> keyPairsOf(const SshCredentials& credentials) {
  std::vector<SshKey> keys;
  if (credentials.privateKey && !credentials.privateKey->blank()) {
    keys.push_back(readKeyPair(*credentials.privateKey, credentials.passphrase));
  }
  return keys;
}

} // namespace

SshService::SshService(std::function<std::int64_t()> now, SshLimits limits)
    : m_now(std::move(now)), m_limits(limits) {}

Task<UniqueFd> SshService::dial(std::string host, int port) {
  try {
    co_return co_await dialTcp(host, port, m_limits.connect);
  } catch (const SocketError& error) {
    throw SshFailure("No route to " + host + " on port " + std::to_string(port) + ".",
                     error.what());
  } catch (const TimeoutError&) {
    throw SshFailure(host + " did not answer on port " + std::to_string(port) + ".");
  }
}

Task<std::unique_ptr<SshConnection>> SshService::connect(SshConnectRequest request) {
  UniqueFd socket = co_await dial(request.host, request.port);
  auto keys = std::make_shared<const std::vector<SshKey>>(keyPairsOf(request.credentials));
  auto hostKeys = std::make_shared<const HostKeyCheck>(HostKeyCheck{
      .knownHosts = std::move(request.knownHosts),
      .ask = std::move(request.askHostKey),
      .pin = std::move(request.pinHostKey),
      .now = m_now});
  SignInRequest signInRequest{.host = request.host,
                              .port = request.port,
                              .credentials = request.credentials,
                              .keys = keys,
                              .hostKeys = hostKeys,
                              .prompter = request.prompter,
                              .limit = m_limits.signIn};
  std::shared_ptr<SshSession> target = co_await signIn(std::move(socket), std::move(signInRequest));
  target->startPump();
  co_return std::make_unique<SshConnection>(std::move(target), nullptr,
                                            request.options.keepAliveSeconds);
}

} // namespace vesk
