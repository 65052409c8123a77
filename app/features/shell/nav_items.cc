/*
 * Builds the items of the sidebar and the bottom bar on a shared base. The base constructor fills
 * in the icon, label and tap action; the derived one then places those widgets in its own layout
 * and shows them. A tap only writes the destination to the navigation; the selected look changes
 * when the bar that owns the item calls setSelected() from its navigation subscription.
 */
#include "app/features/shell/nav_items.h"

namespace vesk {

DestinationLook lookOf(ShellDestination destination) {
  switch (destination) {
  case ShellDestination::hosts:
    return {"Hosts", "network-server-symbolic"};
  case ShellDestination::sessions:
    return {"Sessions", "utilities-terminal-symbolic"};
  case ShellDestination::vault:
    return {"Vault", "dialog-password-symbolic"};
  case ShellDestination::settings:
    return {"Settings", "emblem-system-symbolic"};
  }
  // Reached only with a value outside the named destinations.
  return {};
}

DestinationItem::DestinationItem(ShellDestination destination, ShellNavigation& navigation,
                                 const char* styleClass, int iconSize) {
  const DestinationLook look = lookOf(destination);
  get_style_context()->add_class(styleClass);
  m_icon.set_from_icon_name(look.icon, Gtk::ICON_SIZE_BUTTON);
  m_icon.set_pixel_size(iconSize);
  m_label.set_text(look.label);
  // Keeps show_all() in the derived constructors from revealing an empty count; only setCount()
  // with a number above 0 shows it.
  m_count.set_no_show_all(true);
  setSemanticLabel(look.label);
  // The navigation is captured by reference, so it must outlive the item.
  setAction([&navigation, destination] { navigation.set(destination); });
}

void DestinationItem::setSelected(bool selected) {
  if (selected) {
    get_style_context()->add_class("selected");
  } else {
    get_style_context()->remove_class("selected");
  }
  // The style class changes only the look; this passes the same state to assistive technology.
  setAccessibleState(ATK_STATE_SELECTED, selected);
}

void DestinationItem::setCount(int count) {
  m_count.set_text(std::to_string(count));
  m_count.set_visible(count > 0);
}

NavItem::NavItem(ShellDestination destination, ShellNavigation& navigation)
    : DestinationItem(destination, navigation, "vesk-nav-item", 20) {
  set_size_request(-1, 44);
  m_label.set_xalign(0);
  m_count.get_style_context()->add_class("vesk-nav-count");
  m_count.set_valign(Gtk::ALIGN_CENTER);
  m_row.set_margin_start(12);
  m_row.set_margin_end(12);
  m_row.pack_start(m_icon, Gtk::PACK_SHRINK);
  m_row.pack_start(m_label, Gtk::PACK_SHRINK);
  m_row.pack_start(m_count, Gtk::PACK_SHRINK);
  add(m_row);
  show_all();
}

BottomNavItem::BottomNavItem(ShellDestination destination, ShellNavigation& navigation)
    : DestinationItem(destination, navigation, "vesk-bottom-nav-item", 22) {
  // The icon is the overlay's main child, and the count floats at its top end corner instead of
  // taking a place in the column.
  m_iconArea.add(m_icon);
  m_count.get_style_context()->add_class("vesk-nav-pill");
  m_count.set_halign(Gtk::ALIGN_END);
  m_count.set_valign(Gtk::ALIGN_START);
  m_iconArea.add_overlay(m_count);
  m_iconArea.set_halign(Gtk::ALIGN_CENTER);
  m_label.set_ellipsize(Pango::ELLIPSIZE_END);
  m_column.set_valign(Gtk::ALIGN_CENTER);
  m_column.pack_start(m_iconArea, Gtk::PACK_SHRINK);
  m_column.pack_start(m_label, Gtk::PACK_SHRINK);
  add(m_column);
  show_all();
}

} // namespace vesk
