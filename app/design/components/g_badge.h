#pragma once

#include "app/design/components/g_tone.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>

namespace vesk::design {

// A small chip in a tone's colours: an optional icon and a label.
class GBadge : public Gtk::Box {
public:
  GBadge(const std::string& label, GTone tone, const std::string& icon = {});

private:
  Gtk::Image m_icon;
  Gtk::Label m_label;
};

} // namespace vesk::design
