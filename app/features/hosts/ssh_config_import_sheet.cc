/*
 * Lets a person pick hosts from an SSH configuration file and import them into the vault.
 * showSshConfigImport finds the file, parses it on a worker thread and opens the sheet, whose
 * callbacks close it and hand back the text for the notice. Inside the sheet the selection is a
 * set of aliases: clicks change it, and update() redraws the count, rows and buttons from it and
 * from m_busy. import() passes the chosen hosts to importSshConfigHosts, then either ends the
 * sheet or shows a banner and lets the person try again.
 */
#include "app/features/hosts/ssh_config_import_sheet.h"

#include "app/core/async/worker.h"
#include "app/core/failure.h"
#include "app/core/home_folder.h"
#include "app/core/local_files.h"
#include "app/core/ssh/local_ssh_config.h"
#include "app/design/components/g_empty_state.h"
#include "app/design/overlays.h"
#include "app/design/sheet.h"
#include "app/features/hosts/ssh_config_import.h"
#include "app/features/shell/ssh_folder_file.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>

namespace vesk {

using namespace design;

namespace {

constexpr int kSheetWidth = 640;
constexpr int kChoiceHeight = 72; // a host's name and two lines of its description
constexpr std::size_t kChoicesInView = 6;

// What reading the configuration gave: its hosts, or the sentence that says why there are none.
struct ReadConfig {
  std::vector<SshConfigHost> hosts;
  std::string failure;
};

// Runs on a worker thread.
ReadConfig readConfig(const std::string& path, const std::string& home) {
  // A filled failure is the one sign of a read that did not work. A file that parses to no hosts
  // comes back with both fields empty, and the sheet shows its empty state for it.
  const std::optional<std::string> text = readLocalFile(path, kMostSshConfigFile);
  if (!text) {
    return {.failure = unreadableFileMessage(path, kMostSshConfigFile)};
  }
  return {.hosts = parseSshConfig(*text, localSshConfigFiles(home))};
}

std::string fileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string plural(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

// context, vault and platform are references used after a co_await, so they must outlive the task.
Task<void> showSshConfigImport(Gtk::Widget& context, VaultRepository& vault,
                               PlatformRegistry& platform) {
  const std::optional<std::string> path =
      co_await sshFileOrChosen(platform, "config", "Import from SSH config");
  if (!path) co_return;
  // The person's own configuration is named in full; a chosen file by its name.
  const std::optional<std::string> home = homeFolder();
  const bool own = home && *path == *home + "/.ssh/config";
  const std::string label = own ? *path : fileNameOf(*path);
  auto read = [path = *path, home = home.value_or("")] { return readConfig(path, home); };
  ReadConfig config = co_await onWorkerThread(std::move(read));
  if (!config.failure.empty()) {
    showGSnack(context, config.failure, GTone::danger);
    co_return;
  }
  // Shared between the sheet's callback and this coroutine, because the text is set inside the
  // sheet but shown after it has closed.
  auto message = std::make_shared<std::string>();
  auto build = [&vault, hosts = std::move(config.hosts), label,
                message](std::function<void(bool)> closeWith) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<SshConfigImportSheet>(
        vault, hosts, label,
        [message, closeWith](std::string text) {
          *message = std::move(text);
          closeWith(true);
        },
        [closeWith] { closeWith(false); });
  };
  const std::optional<bool> closed =
      co_await showGSheet<bool>(context, "Import from SSH config", std::move(build), kSheetWidth);
  // A sheet closed without a value is treated like Cancel: no notice.
  if (closed.value_or(false)) showGSnack(context, *message, GTone::success);
}

// Parts are joined in a fixed order, with the notes on what is lost at the end. Port 2222 adds
// ":2222" after the hostname, while port 22, set or by default, adds nothing; a jump host "gate"
// then adds "via gate".
std::string SshConfigImportSheet::descriptionOf(const SshConfigHost& host,
                                                const std::set<std::string>& aliases, bool inVault,
                                                const std::string& localUser) {
  const int port = host.port.value_or(22);
  std::vector<std::string> parts{host.user.value_or(localUser) + "@" + host.hostname +
                                 (port == 22 ? "" : ":" + std::to_string(port))};
  if (host.proxyJump) parts.push_back("via " + *host.proxyJump);
  if (!host.identityFiles.empty()) parts.push_back(fileNameOf(host.identityFiles.front()));
  if (inVault) parts.push_back("already in the vault");
  if (host.proxyCommand) {
    parts.push_back("ProxyCommand is not supported. Add a jump host or a proxy in Vesk instead.");
  }
  // A comma means the chain names more than one jump: "gate,inner" gets the note, "gate" alone
  // does not.
  if (host.proxyJumpChain && host.proxyJumpChain->find(',') != std::string::npos) {
    parts.push_back("Only the first jump in \"" + *host.proxyJumpChain + "\" is kept.");
  }
  // aliases covers the whole file, not the selection, since descriptions are built once in the
  // constructor and do not follow the check boxes.
  if (host.proxyJump && !aliases.contains(*host.proxyJump)) {
    parts.push_back("Jump host \"" + *host.proxyJump +
                    "\" is not in this file, so it connects directly.");
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "  ·  ") + part;
  return text;
}

// Members are initialised in the order the class declares them, so m_label has to stay ahead of
// m_from, which reads it. With no hosts the constructor stops after the empty state: the list and
// buttons are not packed and update() is not called.
SshConfigImportSheet::SshConfigImportSheet(VaultRepository& vault, std::vector<SshConfigHost> hosts,
                                           std::string label,
                                           std::function<void(std::string)> imported,
                                           std::function<void()> cancel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), m_vault(vault), m_hosts(std::move(hosts)),
      m_label(std::move(label)), m_localUser(localUserName()), m_imported(std::move(imported)),
      m_from("From " + m_label),
      m_toggle({.label = "Select none", .variant = GButtonVariant::ghost, .size = GButtonSize::sm}),
      m_list(
          kChoiceHeight, 0,
          [this] {
            auto choice = std::make_unique<GCheckbox>(
                GCheckboxOptions{.description = "", .descriptionLines = 2});
            GCheckbox* made = choice.get();
            // A row can be bound to another host later, so the click looks up the row's index in
            // m_rows at that moment instead of capturing one. The new state is worked out from
            // m_selected, not from the box, and update() then has the rows shown again.
            made->setAction([this, made] {
              const auto index = m_rows.find(made);
              if (index == m_rows.end()) return;
              const std::string& alias = m_hosts[index->second].alias;
              select(alias, !m_selected.contains(alias));
            });
            return std::unique_ptr<Gtk::Widget>(std::move(choice));
          },
          [this](Gtk::Widget& row, std::size_t index) {
            // The cast holds because the function above makes nothing but GCheckbox rows. One
            // index serves both m_hosts and m_descriptions, which have an entry per host in the
            // same order.
            auto& choice = static_cast<GCheckbox&>(row);
            m_rows[&choice] = index;
            choice.setTexts(m_hosts[index].alias, m_descriptions[index]);
            choice.setValue(m_selected.contains(m_hosts[index].alias));
            choice.setEnabledFlag(!m_busy);
          }),
      m_importKeys({.value = true,
                    .label = "Import the key files these hosts use",
                    .onChanged = [this](bool on) { m_importKeys.setValue(on); },
                    .description = "Each IdentityFile is read and stored in the vault, encrypted. "
                                   "A key with a passphrase needs it added in the vault before "
                                   "first use."}),
      m_cancel({.label = "Cancel", .action = std::move(cancel), .variant = GButtonVariant::ghost}),
      m_import({.label = "Import", .loadingLabel = "Importing"}) {
  if (m_hosts.empty()) {
    auto empty = std::make_unique<GEmptyState>(GEmptyStateOptions{
        .title = "No hosts in this file",
        .body = "Only Host blocks with a concrete name are imported. Patterns such as Host * "
                "only supply defaults.",
        .icon = "network-server-symbolic"});
    pack_start(*Gtk::manage(empty.release()), Gtk::PACK_SHRINK);
    show_all();
    return;
  }
  const VaultHostIndex saved(m_vault.hosts().value());
  std::set<std::string> aliases;
  // All aliases are gathered before the first description is made, so a host may name a jump host
  // that comes later in the file.
  for (const SshConfigHost& host : m_hosts) aliases.insert(host.alias);
  for (const SshConfigHost& host : m_hosts) {
    const bool inVault = saved.has(host, m_localUser);
    // Hosts the vault already has start unselected, so importing without changing anything adds no
    // second copy of them; they can still be ticked.
    if (!inVault) m_selected.insert(host.alias);
    m_descriptions.push_back(descriptionOf(host, aliases, inVault, m_localUser));
  }
  // Up to kChoicesInView rows show at once; more scroll inside the list.
  m_list.set_size_request(-1, static_cast<int>(std::min(m_hosts.size(), kChoicesInView)) *
                                  kChoiceHeight);
  m_from.set_halign(Gtk::ALIGN_START);
  m_from.set_xalign(0);
  m_from.set_line_wrap(true);
  m_from.get_style_context()->add_class("vesk-muted");
  m_count.get_style_context()->add_class("vesk-secondary");
  m_countRow.pack_start(m_count, Gtk::PACK_SHRINK);
  m_countRow.pack_end(m_toggle, Gtk::PACK_SHRINK);
  m_toggle.setButtonAction([this] {
    // Clears only when everything is selected: from 2 of 5 a press goes to 5 of 5, and the next
    // one to 0.
    if (m_selected.size() == m_hosts.size()) {
      m_selected.clear();
    } else {
      for (const SshConfigHost& host : m_hosts) m_selected.insert(host.alias);
    }
    update();
  });
  m_import.setButtonAction([this] { m_work.spawn(import()); });
  m_buttons.set_halign(Gtk::ALIGN_END);
  m_buttons.pack_start(m_cancel, Gtk::PACK_SHRINK);
  m_buttons.pack_start(m_import, Gtk::PACK_SHRINK);
  pack_start(m_from, Gtk::PACK_SHRINK);
  pack_start(m_countRow, Gtk::PACK_SHRINK);
  pack_start(m_list, Gtk::PACK_SHRINK);
  pack_start(m_importKeys, Gtk::PACK_SHRINK);
  pack_start(m_buttons, Gtk::PACK_SHRINK);
  show_all();
  update();
}

void SshConfigImportSheet::select(const std::string& alias, bool selected) {
  if (selected) {
    m_selected.insert(alias);
  } else {
    m_selected.erase(alias);
  }
  update();
}

// The one place that puts the state on screen, so code that changes m_selected or m_busy has to
// call it afterwards.
void SshConfigImportSheet::update() {
  const std::size_t count = m_selected.size();
  m_count.set_text(std::to_string(count) + " of " + std::to_string(m_hosts.size()) + " selected");
  m_toggle.setLabel(count == m_hosts.size() ? "Select none" : "Select all");
  m_toggle.setEnabledFlag(!m_busy);
  m_list.setCount(m_hosts.size()); // the rows in view show the selection again
  m_importKeys.setEnabledFlag(!m_busy);
  m_cancel.setEnabledFlag(!m_busy);
  m_import.setLabel(count == 0 ? "Import" : "Import " + plural(count, "host"));
  m_import.setEnabledFlag(count > 0 || m_busy);
  m_import.setLoading(m_busy);
}

Task<void> SshConfigImportSheet::import() {
  // Set before the await, so that update() disables the controls and the selection cannot be
  // edited while the import runs.
  m_busy = true;
  m_failure.reset();
  update();
  std::vector<SshConfigHost> chosen;
  // Walking m_hosts rather than m_selected keeps the order of the file; the set would give the
  // aliases sorted.
  for (const SshConfigHost& host : m_hosts) {
    if (m_selected.contains(host.alias)) chosen.push_back(host);
  }
  std::string failed;
  try {
    const SshConfigImportCount count = co_await importSshConfigHosts(
        m_vault, std::move(chosen), m_importKeys.value(), m_label, m_localUser);
    // m_busy stays true on success: the callback ends the sheet, so no member is touched after it.
    m_imported(importedMessage(count));
    co_return;
  } catch (const std::exception& failure) {
    failed = userMessage(failure);
  }
  m_busy = false;
  m_failure = std::make_unique<GBanner>(
      GBannerOptions{.message = failed, .tone = GTone::danger, .title = "Import stopped"});
  pack_start(*m_failure, Gtk::PACK_SHRINK);
  // pack_start puts the banner after the children already there, so it is moved to the top.
  reorder_child(*m_failure, 0);
  m_failure->show();
  update();
}

} // namespace vesk
