#pragma once

#include <glib.h>

namespace vesk::sync {

// Attaches a source made for watching a socket or stream to the default main context, calling
// callback with data; gives it back so that it can be stopped.
inline GSource* attachSource(GSource* source, GSourceFunc callback, gpointer data) {
  g_source_set_callback(source, callback, data, nullptr);
  g_source_attach(source, nullptr);
  return source;
}

// Stops a source attached by attachSource, if any, and forgets it.
inline void stopSource(GSource*& source) {
  if (!source) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

} // namespace vesk::sync
