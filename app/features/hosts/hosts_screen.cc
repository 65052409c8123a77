/*
 * Shows the vault's hosts as a searchable list, with placeholder pages for an empty vault and for
 * a search without matches. Vault changes, search edits and crossings of the compact width all
 * lead to render, which recomputes m_matches and picks the page; the list's rows read m_matches by
 * index. Row and header callbacks either act at once or spawn a coroutine in m_work that waits for
 * a menu or a confirmation.
 */
#include "app/features/hosts/hosts_screen.h"

#include "app/core/failure.h"
#include "app/design/menu.h"
#include "app/design/overlays.h"
#include "app/design/theme.h"
#include "app/features/hosts/host_row.h"
#include "app/features/hosts/host_row_texts.h"
#include "app/features/hosts/host_search.h"

namespace vesk {
namespace {

constexpr int kRowGap = 2;
constexpr int kSpaceAfterList = 48;

// Gives "1 host" but "2 hosts".
std::string countText(std::size_t count) {
  return std::to_string(count) + " host" + (count == 1 ? "" : "s");
}

enum class HostChoice { connect, browseFiles, edit, remove };
enum class MoreChoice { importConfig, exportConfig, openLocal };

} // namespace

HostsScreen::HostsScreen(VaultRepository& vault, ShellNavigation& navigation,
                         HostsScreenActions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      m_vault(vault),
      m_navigation(navigation),
      m_actions(std::move(actions)),
      m_more({.icon = "view-more-horizontal-symbolic",
              .label = "Import, export, and more",
              .action = [this] { m_work.spawn(moreMenu()); }}),
      m_add({.label = "Add host",
             .action = [this] { m_actions.editHost(std::nullopt); },
             .leadingIcon = "list-add-symbolic"}),
      m_scaffold("Hosts", {&m_more, &m_add}),
      m_searchField({.label = "Search hosts",
                     .onChanged = [this](const std::string& text) { setSearch(text); },
                     .hint = "Name, address, or tag"}),
      m_list(
          HostRow::kHeight, kRowGap,
          [this] {
            HostRowActions actions{.menu =
                    [this](const VaultItem& host, std::pair<int, int> at, bool context) {
                      m_work.spawn(hostMenu(host, at, context));
                    }};
            // Each operation is passed on only when the screen has it. A lambda around an empty
            // function would itself count as set, and the row would offer something that cannot
            // run.
            if (m_actions.openTerminal) {
              actions.connect = [this](const VaultItem& host) { connect(host); };
            }
            if (m_actions.openFiles) {
              actions.browseFiles = [this](const VaultItem& host) { browseFiles(host); };
            }
            if (m_actions.editHost) {
              actions.edit = [this](const VaultItem& host) { m_actions.editHost(host); };
            }
            return std::make_unique<HostRow>(std::move(actions));
          },
          [this](Gtk::Widget& row, std::size_t index) {
            // The cast holds because the factory above makes nothing but HostRow. The index counts
            // matches, not all hosts.
            static_cast<HostRow&>(row).showHost(*m_matches[index], m_wide);
          }),
      m_noHosts({.title = "No hosts yet",
                 .body = "Add a server to connect to it over SSH or browse its files. Hosts "
                         "sync to your other devices, encrypted.",
                 .icon = "network-server-symbolic",
                 .primaryLabel = "Add your first host",
                 .primaryAction = m_actions.editHost
                                      ? std::function<void()>(
                                            [this] { m_actions.editHost(std::nullopt); })
                                      : std::function<void()>(),
                 .secondaryLabel = "Import from SSH config",
                 .secondaryAction = m_actions.importConfig}),
      m_noMatch({.title = "No hosts match that search",
                 .body = "Try a different name, address, or tag.",
                 .icon = "system-search-symbolic",
                 .primaryLabel = "Clear the search",
                 .primaryAction = [this] {
                   m_searchField.setText("");
                   // Called directly, so the list refreshes whether or not setText reports the
                   // change.
                   setSearch("");
                 }}) {
  m_add.set_visible(static_cast<bool>(m_actions.editHost));
  // Keeps the show_all below from revealing a button that was just hidden for want of an action.
  m_add.set_no_show_all(true);
  m_more.set_visible(m_actions.importConfig || m_actions.exportConfig || m_actions.openLocal);
  m_more.set_no_show_all(true);
  m_body.add(m_list, "list");
  m_body.add(m_noHosts, "empty");
  m_body.add(m_noMatch, "no match");
  m_scaffold.setBody(m_body);
  pack_start(m_scaffold, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Comes last because render switches between the pages added above.
  m_hostsWatch = m_vault.hosts().subscribe([this](const std::vector<VaultItem>&) { render(); });
}

void HostsScreen::on_size_allocate(Gtk::Allocation& allocation) {
  // The whole window's width decides, not this widget's. Rendering happens only when the answer
  // flips, so resizing from one wide size to another leaves the rows alone.
  const bool wide = !design::isCompact(get_toplevel()->get_allocated_width());
  if (wide != m_wide) {
    m_wide = wide;
    render();
  }
  Gtk::Box::on_size_allocate(allocation);
}

void HostsScreen::setSearch(const std::string& text) {
  m_search = text;
  render();
}

void HostsScreen::render() {
  const std::vector<VaultItem>& hosts = m_vault.hosts().value();
  // The pointers lead into the vault's own list, so they must be computed again whenever that list
  // changes, and before setCount below, since rows are filled from them.
  m_matches = matchingHosts(hosts, m_search);
  const bool any = !hosts.empty();
  // Counts all hosts, not the matches: with 12 hosts and 3 found it still says "12 hosts".
  m_scaffold.setSubtitle(any ? std::optional(countText(hosts.size())) : std::nullopt);
  m_scaffold.setToolbar(any ? &m_searchField : nullptr);
  m_list.setPadding(m_wide ? 24 : 8, kSpaceAfterList);
  m_list.setCount(m_matches.size());
  // An empty vault is tested first, as it has no matches either and would otherwise read as a
  // failed search.
  m_body.set_visible_child(!any ? "empty" : m_matches.empty() ? "no match" : "list");
}

// Reached only from a row or menu entry that is offered when openTerminal is set; browseFiles
// relies on openFiles in the same way.
void HostsScreen::connect(const VaultItem& host) {
  m_actions.openTerminal(host);
  m_navigation.set(ShellDestination::sessions);
}

void HostsScreen::browseFiles(const VaultItem& host) {
  m_actions.openFiles(host);
  m_navigation.set(ShellDestination::sessions);
}

// Takes the host by value: the coroutine outlives the call, and the row may show another host, or
// the vault's list may change, while the menu is open.
Task<void> HostsScreen::hostMenu(VaultItem host, std::pair<int, int> at, bool context) {
  const bool files = hostRowTexts(std::get<HostPayload>(host.payload)).offersFiles;
  // Only the context menu has icons; the overflow menu gets empty names.
  auto icon = [context](const char* name) { return context ? std::string(name) : ""; };
  std::vector<design::GMenuItem<HostChoice>> entries;
  // The overflow menu leaves this out because the row has its own Connect button beside it.
  // Browsing files stays in both menus, as narrow rows hide that button.
  if (context && m_actions.openTerminal) {
    entries.push_back({HostChoice::connect, "Connect", icon("utilities-terminal-symbolic")});
  }
  if (files && m_actions.openFiles) {
    entries.push_back({HostChoice::browseFiles, "Browse files", icon("folder-symbolic")});
  }
  // The empty entry parts opening the host from changing it, and is skipped when nothing stands
  // above it.
  if (context && !entries.empty()) entries.push_back({});
  if (m_actions.editHost) {
    entries.push_back({HostChoice::edit, "Edit host", icon("document-edit-symbolic")});
  }
  entries.push_back({.value = HostChoice::remove,
                     .label = "Delete host",
                     .icon = icon("user-trash-symbolic"),
                     .destructive = true});
  const std::optional<HostChoice> chosen =
      co_await design::showGMenu(*this, at, std::move(entries));
  // Closing the menu without a choice changes nothing.
  if (!chosen) co_return;
  switch (*chosen) {
  case HostChoice::connect:
    connect(host);
    break;
  case HostChoice::browseFiles:
    browseFiles(host);
    break;
  case HostChoice::edit:
    m_actions.editHost(host);
    break;
  case HostChoice::remove:
    co_await remove(std::move(host));
    break;
  }
}

Task<void> HostsScreen::moreMenu() {
  std::vector<design::GMenuItem<MoreChoice>> entries;
  if (m_actions.importConfig) {
    entries.push_back(
        {MoreChoice::importConfig, "Import from SSH config", "folder-download-symbolic"});
  }
  if (m_actions.exportConfig) {
    entries.push_back({MoreChoice::exportConfig, "Export to SSH config", "send-to-symbolic"});
  }
  if (m_actions.openLocal) {
    // Sets the local shell apart from import and export, when at least one of them is listed.
    if (!entries.empty()) entries.push_back({});
    entries.push_back({MoreChoice::openLocal, "Open a local shell", "computer-symbolic"});
  }
  const std::optional<MoreChoice> chosen =
      co_await design::showGMenu(*this, design::menuAnchorOf(m_more), std::move(entries));
  // The screen may have been hidden while the menu was open; a choice made then is dropped.
  if (!chosen || !get_mapped()) co_return;
  switch (*chosen) {
  case MoreChoice::importConfig:
    m_actions.importConfig();
    break;
  case MoreChoice::exportConfig:
    m_actions.exportConfig();
    break;
  case MoreChoice::openLocal:
    m_actions.openLocal();
    m_navigation.set(ShellDestination::sessions);
    break;
  }
}

Task<void> HostsScreen::remove(VaultItem host) {
  design::ConfirmOptions question{
      .title = "Delete " + host.name() + "?",
      .message = "This host is removed from every device on this account. Any credential or "
                 "key it used stays in the vault.",
      .confirmLabel = "Delete host",
      .destructive = true};
  // The question is asked before anything is touched, and any answer but yes leaves the host in
  // place.
  const bool confirmed = co_await design::confirmAction(*this, std::move(question));
  if (!confirmed) co_return;
  try {
    // The list is not edited here: the subscription to the vault's hosts renders it again once the
    // host is gone. If deleting fails, the message below is all that changes.
    co_await m_vault.deleteItem(host.id);
  } catch (const std::exception& failure) {
    design::showGSnack(*this, userMessage(failure), design::GTone::danger);
  }
}

} // namespace vesk
