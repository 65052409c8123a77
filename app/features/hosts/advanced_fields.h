#pragma once

#include "app/core/scoped_connection.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_checkbox.h"
#include "app/design/components/g_select.h"
#include "app/design/components/g_text_field.h"
#include "app/features/hosts/host_editor_state.h"

#include <gtkmm/grid.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The further options of an SSH or Mosh host: the jump host, the proxy, agent forwarding,
// keep-alive, environment, where the session starts and what it runs, and mosh-server's path.
class AdvancedFields : public Gtk::Box {
public:
  // editedId: the host being edited, which cannot be its own jump host.
  AdvancedFields(VaultRepository& vault, HostEditorState& state,
                 std::optional<std::string> editedId);

  void render();
  // Puts the keyboard focus in the first field that shows a fault; false when none does.
  bool focusFault();

private:
  void listJumpHosts(const std::vector<VaultItem>& hosts);

  HostEditorState& m_state;
  std::optional<std::string> m_editedId;
  design::GSelect<std::optional<std::string>> m_jumpHost;
  design::GSelect<HostProxyKind> m_proxyKind;
  Gtk::Grid m_proxy;
  design::GTextField m_proxyAddress;
  design::GTextField m_proxyPort;
  design::GTextField m_proxyUsername;
  design::GTextField m_proxyPassword;
  design::GCheckbox m_forwardAgent;
  design::GTextField m_keepAlive;
  design::GTextField m_environment;
  design::GTextField m_startFolder;
  design::GTextField m_startupCommand;
  design::GTextField m_moshServer;
  ScopedConnection m_hostsWatch;
};

} // namespace vesk
