#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace vesk::design {

// A label in a 120-wide column and its value as selectable text.
class GKeyValue : public Gtk::Box {
public:
  GKeyValue(const std::string& label, const std::string& value, bool monospace = false);

private:
  Gtk::Label m_label;
  Gtk::Label m_value;
};

} // namespace vesk::design
