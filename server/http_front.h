#pragma once

#include "server/http_connection.h"
#include "server/http_listener.h"
#include "server/server_options.h"
#include "server/sync_service.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace vesk::sync {

class StartError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Carries HTTP(S) requests to the service on the GLib main loop: bodies over their endpoint's
// limit are refused before they are read, and every request is logged by method, path and
// status (never its query, headers or body, which hold tokens and codes).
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
  std::unordered_map<HttpConnection*, std::shared_ptr<HttpConnection>> m_connections;
  std::size_t m_largeBodiesHeld = 0; // by the requests that may send large bodies
  std::unique_ptr<HttpListener> m_listener;
  std::shared_ptr<void> m_alive = std::make_shared<int>(0); // for bodies read on other threads
};

} // namespace vesk::sync
