#pragma once

#include "app/platform/platform_registry.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>

namespace vesk {

// The view as the application's entry sees it: the platform facilities the plug-ins
// registered, and the place for the application's root widget.
class ViewHost {
public:
  // contentReady is called once the first content has been laid out.
  ViewHost(GtkContainer* view, PlatformRegistry& platform, std::function<void()> contentReady);
  ViewHost(const ViewHost&) = delete;
  ViewHost& operator=(const ViewHost&) = delete;
  ~ViewHost();

  PlatformRegistry& platform() { return m_platform; }

  // Shows content as the view's only child; the view owns it from now on.
  void setContent(std::unique_ptr<Gtk::Widget> content);

private:
  GtkContainer* m_view;
  PlatformRegistry& m_platform;
  std::function<void()> m_contentReady;
  guint m_readyIdle = 0;
  std::unique_ptr<Gtk::Widget> m_content;
};

} // namespace vesk
