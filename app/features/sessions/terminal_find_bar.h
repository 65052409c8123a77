#pragma once

#include "app/design/components/g_icon_button.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace vesk {

// The bar over a terminal that finds text in its scrollback: the find field, the counter, the
// case toggle, previous and next, and close. Escape closes it; Enter goes up to the previous
// match and Shift+Enter down to the next.
class TerminalFindBar : public Gtk::Box {
public:
  struct Actions {
    std::function<void(const std::string&)> search; // the text changed
    std::function<void()> toggleCase;
    std::function<void(int)> step; // -1 previous (up), +1 next (down)
    std::function<void()> close;
  };

  explicit TerminalFindBar(Actions actions);

  std::string text() const { return m_field.get_text(); }
  void setText(const std::string& text);
  // Gives the field the keyboard with its whole text selected.
  void focusField();
  void showResult(std::size_t matches, int current, bool caseSensitive);

private:
  bool onKey(GdkEventKey* event);

  Actions m_actions;
  Gtk::Image m_icon;
  Gtk::Entry m_field;
  Gtk::Label m_counter;
  design::GIconButton m_case;
  design::GIconButton m_previous;
  design::GIconButton m_next;
  design::GIconButton m_close;
};

} // namespace vesk
