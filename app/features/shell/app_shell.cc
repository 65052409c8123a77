#include "app/features/shell/app_shell.h"

#include "app/design/theme.h"

#include <string>

namespace vesk {
namespace {

std::string nameOf(ShellDestination destination) { return lookOf(destination).label; }

} // namespace

AppShell::AppShell(VaultRepository& vault, ShellNavigation& navigation, Screens screens)
    : m_screens(std::move(screens)), m_sidebar(vault, navigation) {
  get_style_context()->add_class("vesk-page");
  for (std::size_t i = 0; i < m_screens.size(); ++i) {
    m_stack.add(*m_screens[i], nameOf(kShellDestinations[i]));
    m_screens[i]->show();
  }
  m_stack.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  m_stack.set_hexpand(true);
  m_stack.set_vexpand(true);

  m_bottomNav.get_style_context()->add_class("vesk-bottom-nav");
  m_bottomNav.set_homogeneous(true);
  m_bottomNav.set_size_request(-1, 64);
  for (ShellDestination destination : kShellDestinations) {
    m_bottomItems.push_back(std::make_unique<BottomNavItem>(destination, navigation));
    m_bottomNav.pack_start(*m_bottomItems.back(), Gtk::PACK_EXPAND_WIDGET);
  }

  // The same widgets in both layouts: the sidebar beside a column of the screens over the
  // bottom bar; the layout decides which bar shows.
  m_column.pack_start(m_stack, Gtk::PACK_EXPAND_WIDGET);
  m_column.pack_start(m_bottomNav, Gtk::PACK_SHRINK);
  pack_start(m_sidebar, Gtk::PACK_SHRINK);
  pack_start(m_column, Gtk::PACK_EXPAND_WIDGET);
  m_column.show();
  m_stack.show();
  m_bottomNav.show_all();
  m_bottomNav.set_no_show_all(true);
  m_sidebar.set_no_show_all(true);
  // Compact until the first allocation says otherwise: the sidebar's width must not widen a
  // window that is opened narrow.
  applyLayout(m_compact);

  m_current = navigation.subscribe([this](ShellDestination current) {
    m_stack.set_visible_child(nameOf(current));
    for (std::size_t i = 0; i < m_bottomItems.size(); ++i) {
      m_bottomItems[i]->setSelected(kShellDestinations[i] == current);
    }
  });
}

void AppShell::setSessionCount(int count) {
  m_sidebar.setSessionCount(count);
  m_bottomItems[static_cast<std::size_t>(ShellDestination::sessions)]->setCount(count);
}

void AppShell::on_size_allocate(Gtk::Allocation& allocation) {
  // Decided within the allocation, so no frame shows the other layout; the box then measures
  // its children as they now are.
  const bool compact = design::isCompact(allocation.get_width());
  if (compact != m_compact) {
    m_compact = compact;
    applyLayout(compact);
  }
  Gtk::Box::on_size_allocate(allocation);
}

void AppShell::applyLayout(bool compact) {
  m_sidebar.set_visible(!compact);
  m_bottomNav.set_visible(compact);
}

} // namespace vesk
