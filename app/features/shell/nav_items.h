#pragma once

#include "app/core/state/shell_destination.h"
#include "app/design/components/g_interactive.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <string>

namespace vesk {

// The label and icon of a destination.
struct DestinationLook {
  std::string label;
  std::string icon;
};
DestinationLook lookOf(ShellDestination destination);

// One destination in the sidebar: icon, label and, for sessions, the count of open sessions.
// Tapping it makes its destination the current one; it is announced as a button with the
// destination's label and whether it is selected.
class NavItem : public design::GInteractive {
public:
  NavItem(ShellDestination destination, ShellNavigation& navigation);

  void setSelected(bool selected);
  void setCount(int count); // 0: no chip

private:
  Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image m_icon;
  Gtk::Label m_label;
  Gtk::Label m_count;
};

// One destination in the bottom bar: the icon above the label, a pill with the count of open
// sessions over the icon's corner.
class BottomNavItem : public design::GInteractive {
public:
  BottomNavItem(ShellDestination destination, ShellNavigation& navigation);

  void setSelected(bool selected);
  void setCount(int count); // 0: no pill

private:
  Gtk::Box m_column{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Overlay m_iconArea;
  Gtk::Image m_icon;
  Gtk::Label m_count;
  Gtk::Label m_label;
};

} // namespace vesk
