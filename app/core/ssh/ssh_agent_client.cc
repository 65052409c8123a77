/*
 * Talks to an SSH agent over its Unix socket, one framed message and one reply at a time.
 * connect() finds the path in the environment and opens the socket through GIO; identities() and
 * sign() build a message, pass it to request() and decode what comes back. request() waits for its
 * turn and sets the time limit, and exchange() does the framing and the socket work. Both close
 * the shared socket on failure, because a stream that stopped midway can no longer be matched to
 * requests.
 */
#include "app/core/ssh/ssh_agent_client.h"

#include "app/core/async/gio_call.h"
#include "app/core/async/with_timeout.h"
#include "app/core/ssh/agent_protocol.h"
#include "app/core/ssh/socket_reader.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/ssh/ssh_wire_reader.h"
#include "app/core/ssh/ssh_wire_writer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

namespace vesk {
namespace {

Task<UniqueFd> connectUnix(std::string path) {
  auto client = ObjectPtr<GSocketClient>::adopt(g_socket_client_new());
  auto address = ObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(path.c_str()));
  // The lambda holds its own references to client and address, which keeps them alive until the
  // asynchronous connect has started and finished.
  auto start = [client, address](GCancellable* cancellable, GAsyncReadyCallback callback,
                                 gpointer data) {
    g_socket_client_connect_async(client.get(), G_SOCKET_CONNECTABLE(address.get()), cancellable,
                                  callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(start));
  GError* error = nullptr;
  auto connection = ObjectPtr<GSocketConnection>::adopt(
      g_socket_client_connect_finish(client.get(), result.get(), &error));
  if (!connection) {
    const std::string reason = error->message;
    g_error_free(error);
    throw AgentUnavailable("The SSH agent at " + path +
                               " is not answering. Start ssh-agent again, or check SSH_AUTH_SOCK.",
                           reason);
  }
  GSocket* socket = g_socket_connection_get_socket(connection.get());
  // The GSocketConnection closes its own descriptor when it is released at the end of this
  // function, so the caller gets a duplicate, which is closed on exec.
  co_return UniqueFd(::fcntl(g_socket_get_fd(socket), F_DUPFD_CLOEXEC, 0));
}

// A reply's fields after its first byte (the message number).
SshWireReader fieldsOf(const std::string& reply) {
  // Needs a reply of at least one byte, which exchange() guarantees by rejecting length 0.
  return SshWireReader(
      std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()).subspan(1));
}

// Frames a message as an SSH string: a one-byte message becomes five bytes, 0 0 0 1 and then the
// byte.
std::string lengthPrefixed(const std::string& message) {
  SshWireWriter framed;
  framed.string(message);
  return std::string(reinterpret_cast<const char*>(framed.bytes().data()), framed.size());
}

} // namespace

UniqueFd connectToAgentSocket(const std::string& path) {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (!socket) return {};
  // A path that exactly fills sun_path is refused too, since the last byte must stay zero to end
  // the string; the zeroed address supplies that byte.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return {};
  }
  path.copy(address.sun_path, path.size());
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return {};
  }
  return socket;
}

// Gives an empty string when the blob is too short to hold a type name.
std::string AgentIdentity::type() const {
  SshWireReader reader(blob);
  const auto name = reader.text();
  return name ? std::string(*name) : std::string();
}

std::string AgentIdentity::fingerprint() const { return fingerprintOfBlob(blob); }

Task<std::unique_ptr<SshAgentClient>> SshAgentClient::connect(std::chrono::milliseconds limit) {
  const char* variable = g_getenv("SSH_AUTH_SOCK");
  if (!variable || !*variable) {
    throw AgentUnavailable("No SSH agent is running. Start ssh-agent and add a key with ssh-add.");
  }
  const std::string path = variable;
  try {
    // The limit covers the whole connect; on a timeout the handler below reports it as an
    // unavailable agent.
    UniqueFd socket = co_await withTimeout(connectUnix(path), limit);
    co_return std::make_unique<SshAgentClient>(std::move(socket), path);
  } catch (const TimeoutError&) {
    throw AgentUnavailable("The SSH agent at " + path + " is not answering.");
  }
}

void SshAgentClient::close() { m_socket.reset(); }

Task<std::string> SshAgentClient::request(std::string message) {
  // The turn stays in this frame until the request returns or throws, so the next caller cannot
  // write between this message and its reply.
  const InOrder::Turn turn = co_await m_turns.next();
  try {
    // exchange() takes message by reference, which holds because this frame outlives it.
    co_return co_await withTimeout(exchange(message), m_replyLimit);
  } catch (const TimeoutError&) {
  }
  close(); // a reply that comes after this would pass for the next request's
  throw AgentFailure("The SSH agent at " + m_path + " is not answering.");
}

Task<std::string> SshAgentClient::exchange(const std::string& message) {
  // Requests still queued when an earlier one closed the socket end here, without touching a
  // descriptor.
  if (!m_socket) throw AgentFailure("The connection to the SSH agent is closed.");
  SocketReader socket(m_socket.get());
  try {
    std::string framed = lengthPrefixed(message); // named: g++ 12 and temporaries in co_await
    co_await socket.write(std::move(framed));
    const std::string prefix = co_await socket.read(4);
    SshWireReader length(std::span(reinterpret_cast<const std::uint8_t*>(prefix.data()), 4));
    // Four bytes always hold a uint32, so the value can be taken without a check.
    const std::uint32_t size = *length.uint32();
    // Checked before read() allocates size bytes. Zero is refused because callers look at reply[0]
    // for the message number.
    if (size == 0 || size > agent::kLargestMessage) {
      throw AgentFailure("The SSH agent sent a malformed reply.", "length " + std::to_string(size));
    }
    co_return co_await socket.read(size);
  } catch (const AgentFailure&) {
    // These failures already carry their own wording; caught here, they keep it instead of being
    // reported as a lost connection by the last handler.
    close();
    throw;
  } catch (const PeerClosedError&) {
    close();
    throw AgentFailure("The SSH agent closed the connection.");
  } catch (const std::exception& error) {
    close();
    throw AgentFailure("The connection to the SSH agent was lost.", error.what());
  }
}

Task<std::vector<AgentIdentity>> SshAgentClient::identities() {
  std::string message(1, char(agent::kRequestIdentities));
  const std::string reply = co_await request(std::move(message));
  if (static_cast<std::uint8_t>(reply[0]) != agent::kIdentitiesAnswer) {
    throw AgentFailure("The SSH agent would not list its keys.");
  }
  SshWireReader reader = fieldsOf(reply);
  const auto count = reader.uint32();
  std::vector<AgentIdentity> found;
  // Nothing is reserved from the agent's count, and the first entry that cannot be read ends the
  // loop, so an inflated count costs no memory or time.
  for (std::uint32_t i = 0; count && i < *count; ++i) {
    const auto blob = reader.string();
    const auto comment = reader.text();
    if (!blob || !comment) break;
    // Comments are free bytes, so invalid UTF-8 is replaced for display. The blob is copied
    // unchanged, as sign() must name the key by the same bytes.
    gchar* valid = g_utf8_make_valid(comment->data(), static_cast<gssize>(comment->size()));
    found.push_back(AgentIdentity{.blob = std::vector<std::uint8_t>(blob->begin(), blob->end()),
                                  .comment = valid});
    g_free(valid);
  }
  // Decided after the loop, so a list cut short is refused as a whole rather than returned in
  // part.
  if (reader.failed()) throw AgentFailure("The SSH agent sent a malformed key list.");
  co_return found;
}

Task<std::vector<std::uint8_t>> SshAgentClient::sign(std::vector<std::uint8_t> keyBlob,
                                                     std::vector<std::uint8_t> data,
                                                     std::uint32_t flags) {
  // The agent reads these fields by position: message number, key blob, data, flags.
  SshWireWriter message;
  message.byte(agent::kSignRequest);
  message.string(keyBlob);
  message.string(data);
  message.uint32(flags);
  std::string text(reinterpret_cast<const char*>(message.bytes().data()), message.size());
  const std::string reply = co_await request(std::move(text));
  if (static_cast<std::uint8_t>(reply[0]) != agent::kSignResponse) {
    throw AgentFailure("The SSH agent refused to sign with this key.");
  }
  SshWireReader reader = fieldsOf(reply);
  const auto signature = reader.string();
  if (!signature) throw AgentFailure("The SSH agent sent a malformed signature.");
  // Copied out because reply, which holds the signature's bytes, ends with this coroutine.
  co_return std::vector<std::uint8_t>(signature->begin(), signature->end());
}

} // namespace vesk
