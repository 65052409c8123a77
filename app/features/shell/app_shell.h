#pragma once

#include "app/core/scoped_connection.h"
#include "app/core/state/shell_destination.h"
#include "app/core/vault/vault_repository.h"
#include "app/features/shell/nav_items.h"
#include "app/features/shell/sidebar.h"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <array>
#include <memory>
#include <vector>

namespace vesk {

// What the gate shows once the vault is open: the four destination screens, all kept alive and
// only the current one shown, with the sidebar beside them on a wide window or the bottom bar
// under them on a compact one.
class AppShell : public Gtk::Box {
public:
  // The screens of the destinations, in their order.
  using Screens = std::array<std::unique_ptr<Gtk::Widget>, 4>;
  AppShell(VaultRepository& vault, ShellNavigation& navigation, Screens screens);

  void setSessionCount(int count);
  // Keeps a subscription for as long as the shell lives (what it updates is the shell's).
  void keep(ScopedConnection connection) { m_kept.push_back(std::move(connection)); }

protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

private:
  void applyLayout(bool compact);

  Screens m_screens;
  Gtk::Box m_column{Gtk::ORIENTATION_VERTICAL};
  Gtk::Stack m_stack;
  Sidebar m_sidebar;
  Gtk::Box m_bottomNav;
  std::vector<std::unique_ptr<BottomNavItem>> m_bottomItems;
  bool m_compact = true;
  ScopedConnection m_current;
  std::vector<ScopedConnection> m_kept;
};

} // namespace vesk
