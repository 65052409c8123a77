#pragma once

#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/ssh/ssh_service.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_checkbox.h"
#include "app/design/components/g_select.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// Opens the sheet that installs a vault key on a saved host: "Install NAME on a host".
Task<void> showInstallKeySheet(Gtk::Widget& context, VaultRepository& vault, SshService& ssh,
                               VaultItem key);

// The sheet's content: the host to choose, whether the host then signs in with the key, the
// install, and what it did.
class InstallKeyForm : public Gtk::Box {
public:
  InstallKeyForm(VaultRepository& vault, SshService& ssh, VaultItem key,
                 std::function<void()> close);

private:
  void showForm();
  void showInstalled(const std::string& hostName, bool switched);
  void setBusy(bool busy);
  Task<void> install();

  VaultRepository& m_vault;
  SshService& m_ssh;
  VaultItem m_key;
  std::function<void()> m_close;
  std::optional<std::string> m_hostId;
  bool m_useKey = true;
  std::vector<std::unique_ptr<Gtk::Widget>> m_parts;
  design::GBanner* m_failure = nullptr; // in m_parts
  design::GSelect<std::string>* m_host = nullptr;
  design::GCheckbox* m_switch = nullptr;
  design::GButton* m_cancel = nullptr;
  design::GButton* m_install = nullptr;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
