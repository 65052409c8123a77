/*
 * Takes each accepted socket into a map of open connections and answers the requests read from it
 * through the sync service. A connection calls back through m_events: first for a body allowance
 * once a head is read, then with the whole request, and at the end to be forgotten. Small bodies
 * are parsed and answered within that call, while larger ones go through a worker thread and come
 * back to the main loop for the answer. Connections keep a reference to m_events, so the front has
 * to outlive them.
 */
#include "server/http_front.h"

#include "server/client_address.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vesk::sync {
namespace {

// Bodies up to this size are read on the loop, in well under a millisecond; larger ones (pushes
// of items) on a worker thread, so that no client holds the others up while its JSON is read.
constexpr std::size_t kReadOnLoop = 64 * 1024;
// The most that large bodies (pushes) may hold at once, a quarter of it for one account or one
// client; beyond that a push is asked to come back in a moment, before it is read.
constexpr std::size_t kMaxLargeBodies = 256 * 1024 * 1024;

// A decoded path as the log shows it: spaces and bytes outside printable ASCII escaped again, so
// that every line reads as method, path and status.
std::string loggedPath(const std::string& path) {
  std::string shown;
  for (const unsigned char c : path) {
    // A percent sign is escaped too, so the log stays unambiguous: a decoded space shows as %20,
    // while a literal "%20" in the path shows as %2520.
    if (c > ' ' && c < 0x7f && c != '%') {
      shown += static_cast<char>(c);
    } else {
      // Holds the percent sign, two hex digits and the closing NUL.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      shown += escape;
    }
  }
  return shown;
}

// Needs both tlsCertificate and tlsKey to be set. The caller owns the reference returned.
GTlsCertificate* loadCertificate(const ServerOptions& options) {
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_files(options.tlsCertificate->c_str(),
                                                                  options.tlsKey->c_str(), &error);
  if (!certificate) {
    const std::string reason = error->message;
    g_error_free(error);
    throw StartError("The TLS certificate or key cannot be used: " + reason);
  }
  return certificate;
}

// A listening socket with a backlog that takes many clients connecting at once (GLib's default
// is 10, and connections beyond it are dropped or reset).
GSocket* listenOn(const ServerOptions& options) {
  // Parses numeric addresses only and looks up no names, so a host such as "localhost" ends in the
  // StartError below.
  GInetAddress* address = g_inet_address_new_from_string(options.host.c_str());
  if (!address) {
    throw StartError("The listen address " + options.host + " is not an IP address.");
  }
  GSocketAddress* socketAddress =
      g_inet_socket_address_new(address, static_cast<guint16>(options.port));
  GError* error = nullptr;
  GSocket* socket = g_socket_new(g_inet_address_get_family(address), G_SOCKET_TYPE_STREAM,
                                 G_SOCKET_PROTOCOL_TCP, &error);
  // The socket address holds its own reference to the address, so this one can go on success and
  // failure alike.
  g_object_unref(address);
  bool listening = socket != nullptr;
  if (listening) {
    g_socket_set_blocking(socket, FALSE);
    g_socket_set_listen_backlog(socket, 1024);
    // The && stops at the first step that fails, so error is set at most once and tells of that
    // step. TRUE lets a restarted server bind again while old connections on the port are still
    // winding down.
    listening =
        g_socket_bind(socket, socketAddress, TRUE, &error) && g_socket_listen(socket, &error);
  }
  g_object_unref(socketAddress);
  if (listening) return socket;
  if (socket) g_object_unref(socket);
  // Both the code and the message are read before the error is freed, since the exceptions below
  // need them.
  const bool inUse = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE);
  const std::string reason = error->message;
  g_error_free(error);
  if (inUse) {
    throw StartError("Port " + std::to_string(options.port) + " on " + options.host +
                     " is already in use.");
  }
  throw StartError("vesk-sync cannot listen on " + options.host + ":" +
                   std::to_string(options.port) + ": " + reason);
}

} // namespace

HttpFront::HttpFront(SyncService& service, const ServerOptions& options)
    : m_service(service), m_timeout(std::chrono::seconds(options.clientTimeoutSeconds)),
      m_largeBodies(kMaxLargeBodies) {
  if (options.tlsCertificate) m_certificate = loadCertificate(options);
  try {
    m_socket = listenOn(options);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the certificate has to be released
    // here.
    if (m_certificate) g_object_unref(m_certificate);
    throw;
  }
  m_events.bodyAllowance = [this](const RequestHead& head, const std::string& remoteAddress) {
    return bodyAllowance(head, remoteAddress);
  };
  m_events.request = [this](const std::shared_ptr<HttpConnection>& connection, RequestHead head,
                            std::string body) {
    handle(connection, std::move(head), std::move(body));
  };
  m_events.refused = [](const RequestHead* head, unsigned status) {
    g_message("%s %s %u", head ? head->method.c_str() : "-",
              head ? loggedPath(head->path).c_str() : "-", status);
  };
  m_events.closed = [this](HttpConnection* connection) { forget(connection); };
  m_listener =
      std::make_unique<HttpListener>(m_socket, [this](GSocket* socket) { accept(socket); });
}

HttpFront::~HttpFront() {
  // The listener goes first, so that no socket is accepted during the teardown. The connections
  // follow while m_events and m_largeBodies, which they and their release callbacks use, still
  // exist.
  m_listener.reset();
  m_connections.clear();
  g_socket_close(m_socket, nullptr);
  g_object_unref(m_socket);
  if (m_certificate) g_object_unref(m_certificate);
}

std::string HttpFront::url() const {
  // Asks the socket rather than the options, so the port shown is the one really bound, even if
  // the system chose it.
  GSocketAddress* local = g_socket_get_local_address(m_socket, nullptr);
  GInetSocketAddress* inet = G_INET_SOCKET_ADDRESS(local);
  gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
  std::string url = m_certificate ? "https://" : "http://";
  const bool v6 = std::strchr(host, ':') != nullptr; // shown in brackets, before the port
  url.append(v6 ? "[" : "").append(host).append(v6 ? "]:" : ":");
  url += std::to_string(g_inet_socket_address_get_port(inet));
  g_free(host);
  g_object_unref(local);
  return url;
}

void HttpFront::accept(GSocket* socket) {
  std::string address = remoteAddressOf(socket);
  std::string client = clientOf(address);
  // Looks up with find() rather than [], so that a connection turned away leaves no zero count
  // behind. With 128 open from one client, the next one is closed.
  const auto fromClient = m_connectionsPerClient.find(client);
  if (m_connections.size() >= kMaxConnections || (fromClient != m_connectionsPerClient.end() &&
                                                  fromClient->second >= kMaxConnectionsPerClient)) {
    g_debug("A connection over the limit was closed.");
    g_socket_close(socket, nullptr);
    return;
  }
  ++m_connectionsPerClient[client];
  auto connection = std::make_shared<HttpConnection>(socket, std::move(address), m_certificate,
                                                     m_timeout, m_events);
  // Entered before start(), so that forget() finds the connection if it closes while starting; the
  // local pointer keeps it alive until start() returns.
  m_connections.emplace(connection.get(), Open{connection, std::move(client)});
  connection->start();
}

void HttpFront::forget(HttpConnection* connection) {
  const auto found = m_connections.find(connection);
  if (found == m_connections.end()) return;
  const auto count = m_connectionsPerClient.find(found->second.client);
  // accept() counted every connection in the map, so the entry exists. Dropping it at zero keeps
  // the map from growing with each client ever seen.
  if (--count->second == 0) m_connectionsPerClient.erase(count);
  m_connections.erase(found);
}

BodyAllowance HttpFront::bodyAllowance(const RequestHead& head, const std::string& remoteAddress) {
  const std::string* authorization = head.header("authorization");
  BodyAllowance allowance{.bytes = SyncService::bodyRules(head.method, head.path).bytes};
  const SyncService::BodyClearance clearance =
      m_service.clearanceBeforeBody(head.method, head.path, authorization ? *authorization : "");
  if (clearance.refusal) {
    allowance.refusal = HttpRefusal{clearance.refusal->status, clearance.refusal->message};
    return allowance;
  }
  // Endpoints whose limit is small take nothing from the pool and leave release empty.
  if (allowance.bytes <= kReadOnLoop) return allowance;
  // A chunked body does not tell its length, so it reserves the whole limit. With a limit of 1
  // MiB, a declared 200 KiB reserves 200 KiB and a declared 5 MiB only 1 MiB. The comparison is
  // made in 64 bits, before the cast could cut a huge length short.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
      head.chunked ? allowance.bytes : head.contentLength.value_or(0), allowance.bytes));
  const std::optional<LargeBodyPool::Share> share =
      m_largeBodies.take(wanted, clearance.accountId, clientOf(remoteAddress));
  if (!share) {
    allowance.refusal = HttpRefusal{503, "The sync server is busy. Try again in a moment."};
    return allowance;
  }
  allowance.release = [this, share = *share] { m_largeBodies.giveBack(share); };
  return allowance;
}

// A body read on a worker thread, and what to answer once it is.
struct HttpFront::BodyJob {
  // A bare pointer, to be followed only after frontAlive is found unexpired. The weak pointers let
  // the front or the connection go while the body is still being read.
  HttpFront* front;
  std::weak_ptr<void> frontAlive;
  std::weak_ptr<HttpConnection> connection;
  Request request;
  ParsedBody body;
};

void HttpFront::handle(const std::shared_ptr<HttpConnection>& connection, RequestHead head,
                       std::string body) {
  const std::string* authorization = head.header("authorization");
  Request request{.method = head.method,
                  .path = head.path,
                  .query = std::move(head.query),
                  .authorization = authorization ? *authorization : "",
                  .body = std::move(body),
                  .remoteAddress = connection->remoteAddress()};
  // 65536 bytes are still read here; one more goes to a worker.
  if (request.body.size() <= kReadOnLoop) {
    answer(*connection, request, SyncService::readBody(request));
    return;
  }
  auto* job = new BodyJob{this, m_alive, connection, std::move(request), {}};
  GTask* task = g_task_new(nullptr, nullptr, &HttpFront::bodyRead, job);
  // No destroy function is given, because bodyRead() frees the job.
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* work = static_cast<BodyJob*>(data);
    try {
      work->body = SyncService::readBody(work->request);
    } catch (const std::exception&) { // out of memory
      work->body.error = ApiError{503, "busy", "The sync server is busy. Try again later."};
    }
    // Brings bodyRead() back on the main loop, where the front and its connections may be used.
    // The value itself is not looked at.
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

void HttpFront::bodyRead(GObject*, GAsyncResult*, gpointer data) {
  // Owns the job from the first line, so the early return frees it too.
  const std::unique_ptr<BodyJob> job(static_cast<BodyJob*>(data));
  const std::shared_ptr<HttpConnection> connection = job->connection.lock();
  if (job->frontAlive.expired() || !connection) return;
  job->front->answer(*connection, job->request, job->body);
}

void HttpFront::answer(HttpConnection& connection, const Request& request, const ParsedBody& body) {
  Reply reply = m_service.handle(request, body);
  g_message("%s %s %u", request.method.c_str(), loggedPath(request.path).c_str(), reply.status);
  connection.respond(std::move(reply));
}

} // namespace vesk::sync
