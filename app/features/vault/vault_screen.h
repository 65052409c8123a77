#pragma once

#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_empty_state.h"
#include "app/design/components/g_search_field.h"
#include "app/design/content_scaffold.h"
#include "app/design/virtual_list.h"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <functional>
#include <string>
#include <vector>

namespace vesk {

// The vault destination: the host keys this account trusts, searched by name, each opened,
// inspected or no longer trusted, and more brought in from a known_hosts file.
class VaultScreen : public Gtk::Box {
public:
  // importKnownHosts runs the import (its notice included).
  VaultScreen(VaultRepository& vault, std::function<void()> importKnownHosts);

protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

private:
  void render();
  void setSearch(const std::string& text);
  Task<void> open(VaultItem item);
  Task<void> stopTrusting(VaultItem item);

  VaultRepository& m_vault;
  std::vector<VaultItem> m_knownHosts; // in the vault's order
  std::vector<std::size_t> m_matches;  // into m_knownHosts
  std::string m_search;
  bool m_wide = true;
  design::GButton m_import;
  design::ContentScaffold m_scaffold;
  design::GSearchField m_searchField;
  design::VirtualList m_list;
  design::GEmptyState m_empty;
  design::GEmptyState m_noMatch;
  Gtk::Stack m_body;
  ScopedConnection m_watch;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
