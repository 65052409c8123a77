#pragma once

#include "app/design/components/g_button.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

namespace vesk::design {

struct GEmptyStateOptions {
  std::string title;
  std::string body;
  std::string icon;
  std::string primaryLabel;
  std::function<void()> primaryAction;
  std::string secondaryLabel;
  std::function<void()> secondaryAction;
};

// What a list shows when it has nothing: an icon, a title, a line of help and up to two actions
// (each shown only when it has both a label and a callback).
class GEmptyState : public Gtk::Box {
public:
  explicit GEmptyState(GEmptyStateOptions options);

private:
  Gtk::Image m_icon;
  Gtk::Label m_title;
  Gtk::Label m_body;
  std::unique_ptr<GButton> m_primary;
  std::unique_ptr<GButton> m_secondary;
};

} // namespace vesk::design
