#include "server/http_listener.h"

#include "server/loop_source.h"

namespace vesk::sync {
namespace {

// Connections taken in one turn of the loop before the others get theirs.
constexpr int kAcceptsPerTurn = 64;
// How long to wait before accepting again when no file descriptor is free.
constexpr guint kRetryMs = 100;

} // namespace

HttpListener::HttpListener(GSocket* listening, Accepted accepted)
    : m_socket(G_SOCKET(g_object_ref(listening))), m_accepted(std::move(accepted)) {
  watch(true);
}

HttpListener::~HttpListener() {
  watch(false);
  if (m_retry) g_source_remove(m_retry);
  g_object_unref(m_socket);
}

gboolean HttpListener::readable(GSocket*, GIOCondition, gpointer self) {
  static_cast<HttpListener*>(self)->acceptWaiting();
  return G_SOURCE_CONTINUE;
}

gboolean HttpListener::retry(gpointer self) {
  auto* listener = static_cast<HttpListener*>(self);
  listener->m_retry = 0;
  listener->watch(true);
  return G_SOURCE_REMOVE;
}

void HttpListener::acceptWaiting() {
  for (int turn = 0; turn < kAcceptsPerTurn; ++turn) {
    GError* error = nullptr;
    GSocket* accepted = g_socket_accept(m_socket, nullptr, &error);
    if (accepted) {
      if (m_shortOfDescriptors) {
        m_shortOfDescriptors = false;
        g_message("File descriptors are free; new connections are accepted again.");
      }
      m_accepted(accepted);
      g_object_unref(accepted);
      continue;
    }
    const bool wouldBlock = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
    const bool noDescriptor = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TOO_MANY_OPEN_FILES);
    const bool clientGone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED);
    g_error_free(error);
    if (wouldBlock) return;
    if (clientGone) continue; // gave up while it waited in the queue
    if (noDescriptor && !m_shortOfDescriptors) {
      m_shortOfDescriptors = true;
      g_warning("vesk-sync has run out of file descriptors; new connections wait until "
                "others close.");
    }
    // Out of descriptors or memory: the connection stays in the listen queue, and the socket
    // stays readable, so it is watched again only after a pause.
    watch(false);
    m_retry = g_timeout_add(kRetryMs, &HttpListener::retry, this);
    return;
  }
}

void HttpListener::watch(bool on) {
  if (!on) {
    stopSource(m_source);
  } else if (!m_source) {
    m_source = attachSource(g_socket_create_source(m_socket, G_IO_IN, nullptr),
                            G_SOURCE_FUNC(&HttpListener::readable), this);
  }
}

} // namespace vesk::sync
