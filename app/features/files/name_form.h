#pragma once

#include "app/core/async/task.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_text_field.h"

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// One name to type, for a sheet: the field (focused), "Cancel" and the confirming button.
// Enter in the field or the button gives the text; "Cancel" gives nothing.
class NameForm : public Gtk::Box {
public:
  NameForm(const std::string& label, const std::string& text, const std::string& confirm,
           std::function<void(std::string)> give, std::function<void()> cancel);

private:
  design::GTextField m_field;
  Gtk::Box m_buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  design::GButton m_cancel;
  design::GButton m_confirm;
};

// A sheet titled title asking for a name: the text given, or none when cancelled or dismissed.
Task<std::optional<std::string>> askForName(Gtk::Widget& context, std::string title,
                                            std::string label, std::string text,
                                            std::string confirm);

} // namespace vesk
