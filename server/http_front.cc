#include "server/http_front.h"

namespace vesk::sync {
namespace {

// Large enough for the client's biggest batch (500 items or 8 MiB of ciphertext in JSON).
constexpr goffset kMaxBody = 32 * 1024 * 1024;

constexpr char kTooLarge[] =
    R"({"error":{"code":"too_large","message":"This request is too large for the sync server."}})";

// The reply's body is handed to libsoup as it is: a first sync's answer can be many megabytes.
void send(SoupServerMessage* message, Reply reply) {
  soup_server_message_set_status(message, reply.status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : reply.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  soup_message_headers_set_content_type(headers, reply.contentType.c_str(), nullptr);
  auto* body = new std::string(std::move(reply.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      body);
  SoupMessageBody* response = soup_server_message_get_response_body(message);
  soup_message_body_truncate(response);
  soup_message_body_append_bytes(response, bytes);
  g_bytes_unref(bytes);
}

void refuseLargeBody(SoupServerMessage* message, gpointer) {
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  if (soup_message_headers_get_content_length(headers) > kMaxBody) {
    send(message, Reply{.status = 413, .body = kTooLarge});
    g_message("%s %s 413", soup_server_message_get_method(message),
              g_uri_get_path(soup_server_message_get_uri(message)));
  }
}

std::map<std::string, std::string> queryOf(GHashTable* query) {
  std::map<std::string, std::string> values;
  if (!query) return values;
  GHashTableIter iterator;
  gpointer key = nullptr;
  gpointer value = nullptr;
  g_hash_table_iter_init(&iterator, query);
  while (g_hash_table_iter_next(&iterator, &key, &value)) {
    values[static_cast<const char*>(key)] = value ? static_cast<const char*>(value) : "";
  }
  return values;
}

GTlsCertificate* loadCertificate(const ServerOptions& options) {
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_files(
      options.tlsCertificate->c_str(), options.tlsKey->c_str(), &error);
  if (!certificate) {
    const std::string reason = error->message;
    g_error_free(error);
    throw StartError("The TLS certificate or key cannot be used: " + reason);
  }
  return certificate;
}

} // namespace

HttpFront::HttpFront(SyncService& service, const ServerOptions& options)
    : m_service(service), m_tls(options.tlsCertificate.has_value()) {
  GTlsCertificate* certificate = m_tls ? loadCertificate(options) : nullptr;
  m_server = soup_server_new("server-header", "vesk-sync", "tls-certificate", certificate,
                             nullptr);
  if (certificate) g_object_unref(certificate);
  g_signal_connect(m_server, "request-started", G_CALLBACK(&HttpFront::requestStarted), this);
  soup_server_add_handler(m_server, nullptr, &HttpFront::handle, this, nullptr);

  GInetAddress* address = g_inet_address_new_from_string(options.host.c_str());
  if (!address) {
    throw StartError("The listen address " + options.host + " is not an IP address.");
  }
  GSocketAddress* socketAddress =
      g_inet_socket_address_new(address, static_cast<guint16>(options.port));
  GError* error = nullptr;
  // Our own socket, for a backlog that takes many clients connecting at once (GLib's default
  // is 10, and connections beyond it are dropped or reset).
  GSocket* socket = g_socket_new(g_inet_address_get_family(address), G_SOCKET_TYPE_STREAM,
                                 G_SOCKET_PROTOCOL_TCP, &error);
  g_object_unref(address);
  bool listening = socket != nullptr;
  if (listening) {
    g_socket_set_listen_backlog(socket, 1024);
    listening = g_socket_bind(socket, socketAddress, TRUE, &error) &&
                g_socket_listen(socket, &error) &&
                soup_server_listen_socket(
                    m_server, socket,
                    m_tls ? SOUP_SERVER_LISTEN_HTTPS : static_cast<SoupServerListenOptions>(0),
                    &error);
    g_object_unref(socket);
  }
  g_object_unref(socketAddress);
  if (!listening) {
    const bool inUse = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE);
    const std::string reason = error->message;
    g_error_free(error);
    g_object_unref(m_server);
    if (inUse) {
      throw StartError("Port " + std::to_string(options.port) + " on " + options.host +
                       " is already in use.");
    }
    throw StartError("vesk-sync cannot listen on " + options.host + ":" +
                     std::to_string(options.port) + ": " + reason);
  }
}

HttpFront::~HttpFront() {
  soup_server_disconnect(m_server);
  g_object_unref(m_server);
}

std::string HttpFront::url() const {
  GSList* uris = soup_server_get_uris(m_server);
  GUri* uri = static_cast<GUri*>(uris->data);
  const std::string host = g_uri_get_host(uri);
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  const std::string url = std::string(m_tls ? "https" : "http") + "://" + shown + ":" +
                          std::to_string(g_uri_get_port(uri));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return url;
}

void HttpFront::requestStarted(SoupServer*, SoupServerMessage* message, gpointer) {
  g_signal_connect(message, "got-headers", G_CALLBACK(refuseLargeBody), nullptr);
}

void HttpFront::handle(SoupServer*, SoupServerMessage* message, const char* path,
                       GHashTable* query, gpointer self) {
  auto* front = static_cast<HttpFront*>(self);
  const std::string method = soup_server_message_get_method(message);
  if (soup_server_message_get_status(message) == 413) return; // refused with its headers
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  if (body->length > kMaxBody) {
    send(message, Reply{.status = 413, .body = kTooLarge});
    g_message("%s %s 413", method.c_str(), path);
    return;
  }
  const char* authorization = soup_message_headers_get_one(
      soup_server_message_get_request_headers(message), "Authorization");
  const char* remote = soup_server_message_get_remote_host(message);
  const Request request{.method = method,
                        .path = path,
                        .query = queryOf(query),
                        .authorization = authorization ? authorization : "",
                        .body = std::string(body->data ? body->data : "",
                                            static_cast<std::size_t>(body->length)),
                        .remoteAddress = remote ? remote : ""};
  Reply reply = front->m_service.handle(request);
  const unsigned status = reply.status;
  send(message, std::move(reply));
  g_message("%s %s %u", method.c_str(), path, status);
}

} // namespace vesk::sync
