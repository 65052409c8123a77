#pragma once

#include "app/core/scoped_connection.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_checkbox.h"
#include "app/design/components/g_select.h"
#include "app/design/components/g_text_field.h"
#include "app/features/hosts/host_editor_state.h"
#include "app/features/keys/agent_summary.h"

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {

// How an SSH or Mosh host signs in: the choice, the fields of the chosen way (a typed password
// or key, a credential or key of the vault, the agent), and the offer to save a typed secret
// to the vault for other hosts.
class SignInFields : public Gtk::Box {
public:
  SignInFields(VaultRepository& vault, HostEditorState& state);

  // Shows the state: the chosen way's fields, errors, hints, and whether anything may change.
  void render();
  // Puts the keyboard focus in the first field that shows a fault; false when none does.
  bool focusFault();

private:
  void choose(AuthChoice choice);
  void listCredentials(const std::vector<VaultItem>& credentials);
  void listKeys(const std::vector<VaultItem>& keys);

  HostEditorState& m_state;
  design::GSelect<AuthChoice> m_choice;
  design::GTextField m_password;
  design::GSelect<std::string> m_credential;
  Gtk::Box m_typedKey{Gtk::ORIENTATION_VERTICAL, 16};
  design::GTextField m_privateKey;
  design::GTextField m_passphrase;
  design::GTextField m_certificate;
  design::GSelect<std::string> m_key;
  std::unique_ptr<AgentSummary> m_agent; // made when the agent is first chosen
  design::GCheckbox m_alsoSave;
  design::GTextField m_saveAs;
  ScopedConnection m_credentialsWatch;
  ScopedConnection m_keysWatch;
};

} // namespace vesk
