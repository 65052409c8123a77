#pragma once

#include "app/design/components/g_interactive.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

namespace vesk::design {

struct GCheckboxOptions {
  bool value = false;
  std::string label;
  std::function<void(bool)> onChanged; // receives the new value; none disables
  std::optional<std::string> description;
  bool enabled = true;
};

// A checkbox row: the whole row is the hit area, and a tap asks for the negated value.
class GCheckbox : public GInteractive {
public:
  explicit GCheckbox(GCheckboxOptions options);
  void setValue(bool value);
  bool value() const { return m_options.value; }

private:
  GCheckboxOptions m_options;
  Gtk::Box m_row;
  Gtk::Box m_box;
  Gtk::Image m_check;
  Gtk::Box m_texts;
  Gtk::Label m_label;
  Gtk::Label m_description;
};

} // namespace vesk::design
