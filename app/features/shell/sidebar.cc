/*
 * Lays out the sidebar from top to bottom and keeps its items in step with the navigation. A tap
 * on an item writes to the shared navigation, and the subscription made here then marks the
 * matching item, so the selection also follows changes made elsewhere.
 */
#include "app/features/shell/sidebar.h"

namespace vesk {

// The "Lock" action holds the vault by reference, so the vault must outlive the sidebar.
Sidebar::Sidebar(VaultRepository& vault, ShellNavigation& navigation)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      m_syncStatus(vault),
      m_lock(design::GButtonOptions{.label = "Lock",
                                    .action = [&vault] { vault.lock(); },
                                    .variant = design::GButtonVariant::secondary,
                                    .size = design::GButtonSize::sm,
                                    .leadingIcon = "system-lock-screen-symbolic",
                                    .expand = true}) {
  get_style_context()->add_class("vesk-sidebar");
  set_hexpand(false); // the full-width "Lock" button must not make the sidebar take more

  m_markGlyph.set_text(">");
  m_markGlyph.get_style_context()->add_class("vesk-shell-mark");
  m_markGlyph.set_size_request(24, 24);
  m_markName.set_text("Vesk");
  m_markName.get_style_context()->add_class("vesk-shell-name");
  m_mark.pack_start(m_markGlyph, Gtk::PACK_SHRINK);
  m_mark.pack_start(m_markName, Gtk::PACK_SHRINK);
  m_mark.set_margin_top(20);
  m_mark.set_margin_bottom(20);
  m_mark.set_margin_start(20);
  pack_start(m_mark, Gtk::PACK_SHRINK);

  // Items are added in the order of kShellDestinations, and the subscription below matches them to
  // destinations by that index.
  for (ShellDestination destination : kShellDestinations) {
    m_navItems.push_back(std::make_unique<NavItem>(destination, navigation));
    m_items.pack_start(*m_navItems.back(), Gtk::PACK_SHRINK);
  }
  m_items.set_margin_start(12);
  m_items.set_margin_end(12);
  // In a low window the items scroll vertically, while the mark above and the footer below stay in
  // view.
  m_scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  m_scroller.add(m_items);
  pack_start(m_scroller, Gtk::PACK_EXPAND_WIDGET);

  pack_start(m_divider, Gtk::PACK_SHRINK);
  m_footer.set_margin_top(12);
  m_footer.set_margin_bottom(12);
  m_footer.set_margin_start(12);
  m_footer.set_margin_end(12);
  m_footer.pack_start(m_syncStatus, Gtk::PACK_SHRINK);
  m_footer.pack_start(m_lock, Gtk::PACK_SHRINK);
  pack_start(m_footer, Gtk::PACK_SHRINK);
  show_all();

  // Subscribed once the items exist, since the callback walks them. m_current is the last member
  // declared, so it is destroyed before the widgets the callback touches.
  m_current = navigation.subscribe([this](ShellDestination current) {
    for (std::size_t i = 0; i < m_navItems.size(); ++i) {
      m_navItems[i]->setSelected(kShellDestinations[i] == current);
    }
  });
}

// With minimum and natural equal, a long label cannot ask for more width.
void Sidebar::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 280;
}

void Sidebar::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void Sidebar::setSessionCount(int count) {
  // The enum value serves as the index, so the position of sessions in kShellDestinations must
  // equal its value.
  m_navItems[static_cast<std::size_t>(ShellDestination::sessions)]->setCount(count);
}

} // namespace vesk
