#include "app/core/ssh/in_app_agent.h"

#include "app/core/ssh/agent_key_pair.h"
#include "app/core/ssh/agent_protocol.h"
#include "app/core/ssh/socket_reader.h"
#include "app/core/ssh/ssh_wire_reader.h"
#include "app/core/ssh/ssh_wire_writer.h"

#include <algorithm>

namespace vesk {

namespace {

constexpr char kComment[] = "key from the Vesk vault";

constexpr std::uint8_t kUserAuthRequest = 50; // SSH_MSG_USERAUTH_REQUEST

// Whether data is what an SSH client signs to sign in with the key whose public blob is blob
// (RFC 4252, 7): a session identifier, then a public-key sign-in request for that very key under
// its own algorithm (for RSA, the one flags ask for), and nothing more; OpenSSH's host-bound form
// adds the server's host key at the end.
bool isSignInWith(std::span<const std::uint8_t> data, std::span<const std::uint8_t> blob,
                  std::uint32_t flags) {
  SshWireReader request(data);
  const auto session = request.string();
  const auto type = request.byte();
  request.string(); // the user
  const auto service = request.text();
  const auto method = request.text();
  const auto withSignature = request.byte();
  const auto algorithm = request.text();
  const auto key = request.string();
  if (request.failed() || session->empty()) return false;
  if (*method == "publickey-hostbound-v00@openssh.com") {
    request.string(); // the server's host key
  } else if (*method != "publickey") {
    return false;
  }
  const std::string keyType(SshWireReader(blob).text().value_or(""));
  const std::string ownAlgorithm = rsaSignatureType(keyType, flags).value_or(keyType);
  return !request.failed() && request.atEnd() && *type == kUserAuthRequest &&
         *service == "ssh-connection" && *withSignature == 1 && *algorithm == ownAlgorithm &&
         std::ranges::equal(*key, blob);
}

std::string textOf(const SshWireWriter& writer) {
  return std::string(reinterpret_cast<const char*>(writer.bytes().data()), writer.size());
}

} // namespace

InAppAgent::InAppAgent(std::shared_ptr<const KeySigner> signer,
                       std::vector<std::vector<std::uint8_t>> blobs)
    : m_blobs(std::move(blobs)), m_signer(std::move(signer)) {}

std::string InAppAgent::answer(std::string_view message) const {
  SshWireWriter reply;
  const std::uint8_t type = message.empty() ? 0 : static_cast<std::uint8_t>(message[0]);
  if (type == agent::kRequestIdentities) {
    reply.byte(agent::kIdentitiesAnswer);
    reply.uint32(static_cast<std::uint32_t>(m_blobs.size()));
    for (const auto& blob : m_blobs) {
      reply.string(blob);
      reply.string(kComment);
    }
    return textOf(reply);
  }
  if (type == agent::kSignRequest) {
    SshWireReader request(std::span(reinterpret_cast<const std::uint8_t*>(message.data()) + 1,
                                    message.size() - 1));
    const auto blob = request.string();
    const auto data = request.string();
    const auto flags = request.uint32();
    const bool known = blob && std::ranges::any_of(m_blobs, [&](const auto& held) {
                         return std::ranges::equal(held, *blob);
                       });
    if (known && data && flags && isSignInWith(*data, *blob, *flags)) {
      try {
        const std::vector<std::uint8_t> signature = m_signer->sign(*data, *flags);
        reply.byte(agent::kSignResponse);
        reply.string(signature);
        return textOf(reply);
      } catch (const std::exception&) {
        // refused below
      }
    }
  }
  reply.byte(agent::kFailure);
  return textOf(reply);
}

Task<void> serveAgent(std::shared_ptr<const InAppAgent> agent, UniqueFd socket) {
  SocketReader peer(socket.get());
  try {
    while (true) {
      const std::string prefix = co_await peer.read(4);
      SshWireReader length(std::span(reinterpret_cast<const std::uint8_t*>(prefix.data()), 4));
      const std::uint32_t size = length.uint32().value_or(0);
      if (size == 0 || size > agent::kLargestMessage) co_return;
      const std::string message = co_await peer.read(size);
      SshWireWriter framed;
      framed.string(agent->answer(message));
      std::string reply = textOf(framed);
      co_await peer.write(std::move(reply));
    }
  } catch (const std::runtime_error&) {
    // The host closed its end of the agent channel, or it broke: nothing more to answer.
  }
}

} // namespace vesk
