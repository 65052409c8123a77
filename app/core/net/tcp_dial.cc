/*
 * Opens TCP connections through GIO's socket client but hands out a plain descriptor. dialTcp puts
 * one time limit around connectTo, so name lookup and connecting share it.
 */
#include "app/core/net/tcp_dial.h"

#include "app/core/async/gio_call.h"
#include "app/core/async/with_timeout.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vesk {
namespace {

Task<UniqueFd> connectTo(std::string host, int port) {
  auto client = ObjectPtr<GSocketClient>::adopt(g_socket_client_new());
  auto start = [client, host, port](GCancellable* cancellable, GAsyncReadyCallback callback,
                                    gpointer data) {
    g_socket_client_connect_to_host_async(client.get(), host.c_str(), static_cast<guint16>(port),
                                          cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(start));
  GError* error = nullptr;
  auto connection = ObjectPtr<GSocketConnection>::adopt(
      g_socket_client_connect_to_host_finish(client.get(), result.get(), &error));
  if (!connection) {
    // Copied first, because the message is freed with the error.
    const std::string reason = error->message;
    g_error_free(error);
    throw SocketError(reason);
  }
  GSocket* socket = g_socket_connection_get_socket(connection.get());
  g_socket_set_keepalive(socket, TRUE);
  // The duplicate refers to the same open socket, so it shares the keepalive setting and GIO's
  // non-blocking mode.
  UniqueFd fd(::fcntl(g_socket_get_fd(socket), F_DUPFD_CLOEXEC, 0));
  if (!fd) throw SocketError(g_strerror(errno));
  // Small writes go out at once instead of waiting for earlier data to be acknowledged.
  const int on = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  co_return fd; // the connection closes its own descriptor; the duplicate stays open
}

} // namespace

Task<UniqueFd> dialTcp(std::string host, int port, std::chrono::milliseconds limit) {
  co_return co_await withTimeout(connectTo(std::move(host), port), limit);
}

} // namespace vesk
