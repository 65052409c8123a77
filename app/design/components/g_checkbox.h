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
  int descriptionLines = 0; // the description's most lines, ending in an ellipsis; 0: all
};

// A checkbox row: the whole row is the hit area, and a tap asks for the negated value.
class GCheckbox : public GInteractive {
public:
  explicit GCheckbox(GCheckboxOptions options);
  void setValue(bool value);
  // Shows another choice in the same box (a row of a list that binds rows again as it scrolls).
  void setTexts(const std::string& label, const std::string& description);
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
