#pragma once

#include "app/design/components/g_interactive.h"
#include "app/design/components/row_texts.h"

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>

namespace vesk::design {

struct GListRowOptions {
  Gtk::Widget* leading = nullptr; // not owned
  std::string title;
  std::string subtitle;
  Gtk::Widget* trailing = nullptr; // not owned
  std::function<void()> action;
  bool dense = false;
  std::optional<std::string> semanticLabel; // the title when none
};

// A tappable row of a list: leading view, title with an optional subtitle, trailing view.
class GListRow : public GInteractive {
public:
  explicit GListRow(GListRowOptions options);

private:
  Gtk::Box m_row;
  RowTexts m_texts;
};

} // namespace vesk::design
