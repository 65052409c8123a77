#pragma once

#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/ssh/ssh_config.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_checkbox.h"
#include "app/design/virtual_list.h"
#include "app/platform/platform_registry.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// Imports hosts from the person's OpenSSH configuration: reads ~/.ssh/config, or a file they
// choose when there is none, and opens the "Import from SSH config" sheet over context's
// window. A file that cannot be read is said in a notice.
Task<void> showSshConfigImport(Gtk::Widget& context, VaultRepository& vault,
                               PlatformRegistry& platform);

// The sheet's content: the configuration's hosts to choose from, whether to read their key
// files too, and the import. imported(message) ends the sheet after a successful import.
class SshConfigImportSheet : public Gtk::Box {
public:
  SshConfigImportSheet(VaultRepository& vault, std::vector<SshConfigHost> hosts, std::string label,
                       std::function<void(std::string message)> imported,
                       std::function<void()> cancel);

  // The line under a host's name: who and where, its jump host, its first key file, whether the
  // vault has it, and what of it is not imported. aliases: those of the file.
  static std::string descriptionOf(const SshConfigHost& host, const std::set<std::string>& aliases,
                                   bool inVault, const std::string& localUser);

private:
  void select(const std::string& alias, bool selected);
  void update();
  Task<void> import();

  VaultRepository& m_vault;
  std::vector<SshConfigHost> m_hosts;
  std::string m_label;
  std::string m_localUser;
  std::function<void(std::string)> m_imported;
  std::set<std::string> m_selected;
  bool m_busy = false;
  std::unique_ptr<design::GBanner> m_failure;
  Gtk::Label m_from;
  Gtk::Box m_countRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label m_count;
  design::GButton m_toggle;
  std::vector<std::string> m_descriptions;                // one per host
  std::map<const design::GCheckbox*, std::size_t> m_rows; // each row's host
  design::VirtualList m_list;                             // one check box per host, in file order
  design::GCheckbox m_importKeys;
  Gtk::Box m_buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  design::GButton m_cancel;
  design::GButton m_import;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
