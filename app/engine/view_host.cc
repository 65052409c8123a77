/*
 * Keeps one root widget in the view's container and reports once, from an idle, that the first one
 * is in place.
 */
#include "app/engine/view_host.h"

namespace vesk {

ViewHost::ViewHost(GtkContainer* view, PlatformRegistry& platform,
                   std::function<void()> contentReady)
    : m_view(view), m_platform(platform), m_contentReady(std::move(contentReady)) {}

ViewHost::~ViewHost() {
  if (m_readyIdle) g_source_remove(m_readyIdle);
  if (m_content) gtk_container_remove(m_view, m_content->gobj());
}

void ViewHost::setContent(std::unique_ptr<Gtk::Widget> content) {
  // Worked out before m_content is replaced, since afterwards the first widget would look like any
  // later one.
  const bool first = !m_content && m_contentReady;
  if (m_content) gtk_container_remove(m_view, m_content->gobj());
  m_content = std::move(content);
  gtk_container_add(m_view, m_content->gobj());
  gtk_widget_show(m_content->gobj());
  if (!first) return;
  // Layout runs at a higher priority than default idles, so this fires once it is done.
  m_readyIdle = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<ViewHost*>(data);
        self->m_readyIdle = 0;
        // Moved to a local and cleared before the call, so it cannot run twice and stays alive
        // even if the call destroys the host.
        std::function<void()> ready = std::move(self->m_contentReady);
        self->m_contentReady = nullptr;
        ready();
        return G_SOURCE_REMOVE;
      },
      this);
}

} // namespace vesk
