#include "tests/support/script_server.h"

#include "tests/support/self_signed_certificate.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

namespace vesk::testing {
namespace {

std::string headerOf(SoupServerMessage* message, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
  return value ? value : "";
}

void answer(SoupServerMessage* message, const ScriptServer::Reply& reply) {
  soup_server_message_set_status(message, reply.status, nullptr);
  soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                   reply.body.data(), reply.body.size());
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : reply.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
}

// A fresh self-signed certificate for 127.0.0.1, its files removed once it is loaded.
GTlsCertificate* selfSignedCertificate() {
  gchar* folder = g_dir_make_tmp("vesk-tls-XXXXXX", nullptr);
  const std::string key = std::string(folder) + "/key.pem";
  const std::string certificate = std::string(folder) + "/certificate.pem";
  GTlsCertificate* made = nullptr;
  if (makeSelfSignedCertificate(key, certificate)) {
    GError* error = nullptr;
    made = g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), &error);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
  }
  g_remove(key.c_str());
  g_remove(certificate.c_str());
  g_rmdir(folder);
  g_free(folder);
  return made;
}

SoupServer* newServer(ScriptServer::Transport transport) {
  if (transport == ScriptServer::Transport::http) return soup_server_new(nullptr, nullptr);
  GTlsCertificate* certificate = selfSignedCertificate();
  SoupServer* server = soup_server_new("tls-certificate", certificate, nullptr);
  if (certificate) g_object_unref(certificate);
  return server;
}

} // namespace

ScriptServer::ScriptServer(Transport transport)
    : m_transport(transport), m_server(newServer(transport)) {
  soup_server_add_handler(m_server, "/", &ScriptServer::handle, this, nullptr);
  GError* error = nullptr;
  const auto options = static_cast<SoupServerListenOptions>(
      SOUP_SERVER_LISTEN_IPV4_ONLY |
      (transport == Transport::http ? 0 : SOUP_SERVER_LISTEN_HTTPS));
  if (!soup_server_listen_local(m_server, 0, options, &error)) {
    ADD_FAILURE() << "the script server could not listen: " << error->message;
    g_error_free(error);
  }
}

ScriptServer::~ScriptServer() {
  for (guint delay : m_delays) {
    if (GSource* source = g_main_context_find_source_by_id(nullptr, delay)) {
      g_source_destroy(source);
    }
  }
  soup_server_disconnect(m_server);
  g_object_unref(m_server);
}

void ScriptServer::on(const std::string& method, const std::string& path, Script script) {
  m_scripts[method + " " + path] = std::move(script);
}

void ScriptServer::on(const std::string& method, const std::string& path, Reply reply) {
  on(method, path, [reply](const Request&) { return reply; });
}

std::string ScriptServer::url() const {
  GSList* uris = soup_server_get_uris(m_server);
  const std::string scheme = m_transport == Transport::http ? "http" : "https";
  const std::string url = scheme + "://127.0.0.1:" + std::to_string(g_uri_get_port(
                                                    static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return url;
}

int ScriptServer::count(const std::string& method, const std::string& path) const {
  int seen = 0;
  for (const Request& request : m_requests) {
    if (request.method == method && request.path.substr(0, request.path.find('?')) == path) ++seen;
  }
  return seen;
}

void ScriptServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                          gpointer self) {
  auto* server = static_cast<ScriptServer*>(self);
  GUri* uri = soup_server_message_get_uri(message);
  const char* query = g_uri_get_query(uri);
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  Request request{.method = soup_server_message_get_method(message),
                  .path = std::string(path) + (query ? std::string("?") + query : ""),
                  .authorization = headerOf(message, "Authorization"),
                  .contentType = headerOf(message, "Content-Type"),
                  .accept = headerOf(message, "Accept"),
                  .body = std::string(body->data ? body->data : "", body->length)};
  server->m_requests.push_back(request);
  const auto script = server->m_scripts.find(request.method + " " + path);
  const Reply reply = script == server->m_scripts.end() ? Reply{.status = 404, .body = "{}"}
                                                         : script->second(request);
  if (reply.delay.count() == 0) {
    answer(message, reply);
    return;
  }
  soup_server_message_pause(message);
  struct Later {
    SoupServerMessage* message;
    ScriptServer::Reply reply;
  };
  auto* later = new Later{SOUP_SERVER_MESSAGE(g_object_ref(message)), reply};
  server->m_delays.push_back(g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(reply.delay.count()),
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Later*>(data);
        answer(pending->message, pending->reply);
        soup_server_message_unpause(pending->message);
        return G_SOURCE_REMOVE;
      },
      later,
      [](gpointer data) {
        auto* pending = static_cast<Later*>(data);
        g_object_unref(pending->message);
        delete pending;
      }));
}

} // namespace vesk::testing
