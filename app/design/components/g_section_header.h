#pragma once

#include "app/design/components/g_button.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace vesk::design {

// A section title with an optional subtitle and an optional action button at the right.
class GSectionHeader : public Gtk::Box {
public:
  GSectionHeader(const std::string& title, const std::string& subtitle = {},
                 GButton* action = nullptr);

private:
  Gtk::Box m_texts;
  Gtk::Label m_title;
  Gtk::Label m_subtitle;
};

} // namespace vesk::design
