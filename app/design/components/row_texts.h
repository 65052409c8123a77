#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace vesk::design {

// The texts of a list row: a title, and under it a subtitle when there is one; both end in an
// ellipsis when the row is too narrow.
class RowTexts : public Gtk::Box {
public:
  RowTexts();

  void setTitle(const std::string& title);
  void setSubtitle(const std::string& subtitle); // empty: none

private:
  Gtk::Label m_title;
  Gtk::Label m_subtitle;
};

} // namespace vesk::design
