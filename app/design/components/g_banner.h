#pragma once

#include "app/design/components/g_button.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_tone.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

namespace vesk::design {

struct GBannerOptions {
  std::string message;
  GTone tone = GTone::info;
  std::string title;
  std::function<void()> onDismiss;
  GButton* action = nullptr; // not owned
};

// A message in a tone's colours, announced when it is shown or changes.
class GBanner : public Gtk::Box {
public:
  explicit GBanner(GBannerOptions options);
  void setMessage(const std::string& message);

private:
  Gtk::Image m_icon;
  Gtk::Box m_texts;
  Gtk::Label m_title;
  Gtk::Label m_message;
  std::unique_ptr<GIconButton> m_dismiss;
};

} // namespace vesk::design
