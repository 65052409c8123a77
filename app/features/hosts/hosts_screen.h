#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/core/state/shell_destination.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_empty_state.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_search_field.h"
#include "app/design/content_scaffold.h"
#include "app/design/virtual_list.h"

#include <gtkmm/stack.h>

#include <functional>
#include <string>
#include <vector>

namespace vesk {

// What the hosts screen hands to other parts of the app. An absent one is not offered: the
// sessions and the host editor bring theirs as they come.
struct HostsScreenActions {
  std::function<void(const VaultItem&)> openTerminal; // then the sessions destination shows
  std::function<void(const VaultItem&)> openFiles;    // then the sessions destination shows
  std::function<void()> openLocal;                    // then the sessions destination shows
  std::function<void(const std::optional<VaultItem>&)> editHost; // none: a new host
  std::function<void()> importConfig;
  std::function<void()> exportConfig;
};

// The hosts of the vault, most recently connected first, with search; the way to connect,
// browse files, edit, delete and add hosts.
class HostsScreen : public Gtk::Box {
public:
  HostsScreen(VaultRepository& vault, ShellNavigation& navigation, HostsScreenActions actions);

protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

private:
  void render();
  void setSearch(const std::string& text);
  void connect(const VaultItem& host);
  void browseFiles(const VaultItem& host);
  Task<void> hostMenu(VaultItem host, std::pair<int, int> at, bool context);
  Task<void> moreMenu();
  Task<void> remove(VaultItem host);

  VaultRepository& m_vault;
  ShellNavigation& m_navigation;
  HostsScreenActions m_actions;
  std::vector<const VaultItem*> m_matches; // into the repository's hosts, until they change
  std::string m_search;
  bool m_wide = true;
  design::GIconButton m_more;
  design::GButton m_add;
  design::ContentScaffold m_scaffold;
  design::GSearchField m_searchField;
  Gtk::Stack m_body;
  design::VirtualList m_list;
  design::GEmptyState m_noHosts;
  design::GEmptyState m_noMatch;
  ScopedConnection m_hostsWatch;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
