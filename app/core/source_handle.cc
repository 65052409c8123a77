/*
 * Wraps timeouts, idle calls and descriptor watches as GLib sources. Each factory moves the
 * callback to the heap, hands it to the source with a matching deleter and attaches the source.
 * The static functions turn the callback's bool into GLib's continue or remove. The handle keeps
 * the reference from creation until reset().
 */
#include "app/core/source_handle.h"

#include <glib-unix.h>

#include <utility>

namespace vesk {
namespace {

gboolean runPlainCallback(gpointer data) {
  auto& callback = *static_cast<std::function<bool()>*>(data);
  return callback() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean runFdCallback(gint, GIOCondition condition, gpointer data) {
  auto& callback = *static_cast<std::function<bool(GIOCondition)>*>(data);
  return callback(condition) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// GLib calls this when it lets go of the callback; Callback must be the type that was allocated,
// as gpointer has lost it.
template <typename Callback> void deleteCallback(gpointer data) {
  delete static_cast<Callback*>(data);
}

GSource* attach(GSource* source) {
  // Without a thread default this passes null, which GLib takes as the global default context.
  g_source_attach(source, g_main_context_get_thread_default());
  return source;
}

} // namespace

SourceHandle::SourceHandle(SourceHandle&& other) noexcept
    : m_source(std::exchange(other.m_source, nullptr)) {}

SourceHandle& SourceHandle::operator=(SourceHandle&& other) noexcept {
  if (this != &other) {
    reset();
    m_source = std::exchange(other.m_source, nullptr);
  }
  return *this;
}

SourceHandle::~SourceHandle() { reset(); }

SourceHandle SourceHandle::timeout(std::chrono::milliseconds interval,
                                   std::function<bool()> callback) {
  GSource* source = g_timeout_source_new(static_cast<guint>(interval.count()));
  using Callback = std::function<bool()>;
  g_source_set_callback(source, runPlainCallback, new Callback(std::move(callback)),
                        deleteCallback<Callback>);
  return SourceHandle(attach(source));
}

SourceHandle SourceHandle::idle(std::function<bool()> callback) {
  GSource* source = g_idle_source_new();
  using Callback = std::function<bool()>;
  g_source_set_callback(source, runPlainCallback, new Callback(std::move(callback)),
                        deleteCallback<Callback>);
  return SourceHandle(attach(source));
}

SourceHandle SourceHandle::fdWatch(int fd, GIOCondition condition,
                                   std::function<bool(GIOCondition)> callback) {
  GSource* source = g_unix_fd_source_new(fd, condition);
  using Callback = std::function<bool(GIOCondition)>;
  // An fd source calls back with three arguments, hence the cast.
  g_source_set_callback(source, G_SOURCE_FUNC(runFdCallback), new Callback(std::move(callback)),
                        deleteCallback<Callback>);
  return SourceHandle(attach(source));
}

void SourceHandle::reset() noexcept {
  if (!m_source) return;
  // Unref alone would leave the source running, as its context holds a reference too.
  g_source_destroy(m_source);
  g_source_unref(std::exchange(m_source, nullptr));
}

bool SourceHandle::active() const noexcept {
  // After a callback returns false, GLib destroys the source while m_source still points to it;
  // the held reference keeps the pointer valid for this check.
  return m_source != nullptr && !g_source_is_destroyed(m_source);
}

} // namespace vesk
