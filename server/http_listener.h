#pragma once

#include <gio/gio.h>

#include <functional>

namespace vesk::sync {

// Accepts connections on a listening socket from the GLib main loop. When the process runs out
// of file descriptors it says so once, waits a moment and tries again, so that it serves again
// as soon as connections close.
class HttpListener {
public:
  using Accepted = std::function<void(GSocket*)>;

  HttpListener(GSocket* listening, Accepted accepted);
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;
  ~HttpListener();

private:
  static gboolean readable(GSocket* socket, GIOCondition condition, gpointer self);
  static gboolean retry(gpointer self);
  void acceptWaiting();
  void watch(bool on);

  GSocket* m_socket;
  Accepted m_accepted;
  GSource* m_source = nullptr;
  guint m_retry = 0;
  bool m_shortOfDescriptors = false;
};

} // namespace vesk::sync
