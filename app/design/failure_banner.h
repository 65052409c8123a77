#pragma once

#include "app/core/source_handle.h"
#include "app/design/components/g_banner.h"

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vesk::design {

// The place of a page's danger banner: shown with a title and the failure's sentence while there
// is one, gone when there is none. Its dismiss action is the page's.
class FailureBanner : public Gtk::Box {
public:
  FailureBanner(std::string title, std::function<void()> dismiss);
  void present(const std::optional<std::string>& message);
  void setTitle(std::string title) { m_title = std::move(title); }

private:
  std::string m_title;
  std::function<void()> m_dismiss;
  std::optional<std::string> m_shown;
  std::unique_ptr<GBanner> m_banner;
  // A banner taken away by its own dismiss button goes once that press has been handled.
  std::unique_ptr<GBanner> m_leaving;
  SourceHandle m_dropLeaving;
};

} // namespace vesk::design
