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

// What the sidebar's and the bottom bar's items share: the destination's icon and label, a
// count of open sessions (shown only above 0), and the tap that makes the destination the
// current one. It is announced as a button with the destination's label and whether it is
// selected.
class DestinationItem : public design::GInteractive {
public:
  void setSelected(bool selected);
  void setCount(int count);

protected:
  DestinationItem(ShellDestination destination, ShellNavigation& navigation,
                  const char* styleClass, int iconSize);

  Gtk::Image m_icon;
  Gtk::Label m_label;
  Gtk::Label m_count;
};

// In the sidebar: icon, label and the count chip in a row 44 high.
class NavItem : public DestinationItem {
public:
  NavItem(ShellDestination destination, ShellNavigation& navigation);

private:
  Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 12};
};

// In the bottom bar: the icon above the label, the count in a pill over the icon's corner.
class BottomNavItem : public DestinationItem {
public:
  BottomNavItem(ShellDestination destination, ShellNavigation& navigation);

private:
  Gtk::Box m_column{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Overlay m_iconArea;
};

} // namespace vesk
