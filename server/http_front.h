#pragma once

#include "server/http_connection.h"
#include "server/http_listener.h"
#include "server/large_body_pool.h"
#include "server/server_options.h"
#include "server/sync_service.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace vesk::sync {

constexpr std::size_t kMaxConnections = 10000;
constexpr std::size_t kMaxConnectionsPerClient = 128;

class StartError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Carries HTTP(S) requests to the service on the GLib main loop: bodies over their endpoint's
// limit are refused before they are read, and every request is logged by method, path and
// status (never its query, headers or body, which hold tokens and codes). It keeps at most
// kMaxConnections connections open, and kMaxConnectionsPerClient from one client (an IPv4
// address or an IPv6 /64); a connection beyond either is closed as soon as it is accepted.
class HttpFront {
public:
  // Listens as the options say; StartError with a sentence when it cannot.
  HttpFront(SyncService& service, const ServerOptions& options);
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;
  ~HttpFront();

  // Where clients reach the server, for example "http://127.0.0.1:8470".
  std::string url() const;

private:
  void accept(GSocket* socket);
  // Lets a closed connection go.
  void forget(HttpConnection* connection);
  BodyAllowance bodyAllowance(const RequestHead& head, const std::string& remoteAddress);
  struct BodyJob;

  void handle(const std::shared_ptr<HttpConnection>& connection, RequestHead head,
              std::string body);
  static void bodyRead(GObject* source, GAsyncResult* result, gpointer job);
  void answer(HttpConnection& connection, const Request& request, const ParsedBody& body);

  SyncService& m_service;
  GSocket* m_socket = nullptr;
  GTlsCertificate* m_certificate = nullptr;
  std::chrono::milliseconds m_timeout;
  HttpConnectionEvents m_events;
  struct Open {
    std::shared_ptr<HttpConnection> connection;
    std::string client;
  };
  std::unordered_map<HttpConnection*, Open> m_connections;
  std::unordered_map<std::string, std::size_t> m_connectionsPerClient;
  LargeBodyPool m_largeBodies; // what the requests that may send large bodies hold
  std::unique_ptr<HttpListener> m_listener;
  std::shared_ptr<void> m_alive = std::make_shared<int>(0); // for bodies read on other threads
};

} // namespace vesk::sync
