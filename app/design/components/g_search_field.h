#pragma once

#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_text_field.h"

#include <gtkmm/bin.h>

#include <functional>
#include <string>

namespace vesk::design {

struct GSearchFieldOptions {
  std::string label;
  std::string text;
  std::function<void(const std::string&)> onChanged;
  std::string hint;
};

// A one-line text field with a magnifier, and while it holds text a button that clears it.
class GSearchField : public Gtk::Bin {
public:
  explicit GSearchField(GSearchFieldOptions options);
  std::string text() const { return m_field.text(); }
  void setText(const std::string& text) { m_field.setText(text); }
  GTextField& field() { return m_field; }

private:
  void changed(const std::string& text);

  std::function<void(const std::string&)> m_onChanged;
  GIconButton m_clear; // before m_field, which shows it
  GTextField m_field;
};

} // namespace vesk::design
