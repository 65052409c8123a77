#pragma once

#include "app/design/components/g_interactive.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace vesk::design {

struct GSwitchRowOptions {
  std::string label;
  bool value = false;
  std::function<void(bool)> onChanged; // receives the new value; none disables
  std::string description;
  bool enabled = true;
};

// A row with a label, its description and a switch at the end that shows the value; the row
// takes the taps and asks for the negated value.
class GSwitchRow : public GInteractive {
public:
  explicit GSwitchRow(GSwitchRowOptions options);
  void setValue(bool value);
  bool value() const { return m_options.value; }

private:
  GSwitchRowOptions m_options;
  Gtk::Box m_row;
  Gtk::Box m_texts;
  Gtk::Label m_label;
  Gtk::Label m_description;
  Gtk::Box m_track;
  Gtk::Box m_thumb;
};

} // namespace vesk::design
