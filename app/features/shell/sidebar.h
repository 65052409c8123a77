#pragma once

#include "app/core/scoped_connection.h"
#include "app/core/state/shell_destination.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_button.h"
#include "app/features/shell/nav_items.h"
#include "app/features/shell/sync_status.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <memory>
#include <vector>

namespace vesk {

// The wide window's navigation, 280 wide: the product mark, one item per destination, then
// under a divider the sync status and the "Lock" button.
class Sidebar : public Gtk::Box {
public:
  Sidebar(VaultRepository& vault, ShellNavigation& navigation);

  void setSessionCount(int count);

protected:
  // 280 wide, whatever its texts would like.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                            int& natural) const override;

private:
  Gtk::Box m_mark{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label m_markGlyph;
  Gtk::Label m_markName;
  Gtk::ScrolledWindow m_scroller;
  Gtk::Box m_items{Gtk::ORIENTATION_VERTICAL, 2};
  std::vector<std::unique_ptr<NavItem>> m_navItems;
  Gtk::Separator m_divider;
  Gtk::Box m_footer{Gtk::ORIENTATION_VERTICAL, 8};
  SyncStatus m_syncStatus;
  design::GButton m_lock;
  ScopedConnection m_current;
};

} // namespace vesk
