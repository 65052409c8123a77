/*
 * Lists the vault's pinned host keys, filtered by a search on their names. Vault changes, search
 * edits and a switch between wide and compact all end in render(), which reads the vault again,
 * rebuilds the matches and picks the list, the empty state or the no-match state. Rows are then
 * filled by index through m_matches into m_knownHosts. Opening or deleting a key runs as a
 * coroutine in m_work, which takes its own copy of the item.
 */
#include "app/features/vault/vault_screen.h"

#include "app/core/failure.h"
#include "app/core/lower_case.h"
#include "app/core/trimmed.h"
#include "app/design/overlays.h"
#include "app/design/theme.h"
#include "app/features/trust/known_host_detail.h"
#include "app/features/trust/known_host_row.h"

namespace vesk {
namespace {

constexpr int kRowGap = 2;
constexpr int kSpaceAfterList = 48;

} // namespace

VaultScreen::VaultScreen(VaultRepository& vault, std::function<void()> importKnownHosts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), m_vault(vault),
      m_import({.label = "Import known_hosts",
                .action = importKnownHosts,
                .variant = design::GButtonVariant::secondary,
                .leadingIcon = "folder-download-symbolic"}),
      m_scaffold("Vault", {&m_import}),
      m_searchField({.label = "Search the vault",
                     .onChanged = [this](const std::string& text) { setSearch(text); },
                     .hint = "Name"}),
      m_list(
          KnownHostRow::kHeight, kRowGap,
          [this] {
            return std::make_unique<KnownHostRow>(KnownHostRowActions{
                .open = [this](const VaultItem& item) { m_work.spawn(open(item)); },
                .stopTrusting =
                    [this](const VaultItem& item) { m_work.spawn(stopTrusting(item)); }});
          },
          [this](Gtk::Widget& row, std::size_t index) {
            // The index counts matches, not keys: with m_matches holding 2 and 5, row 1 shows
            // m_knownHosts[5].
            static_cast<KnownHostRow&>(row).showKnownHost(m_knownHosts[m_matches[index]], m_wide);
          }),
      m_empty({.title = "No pinned host keys yet",
               .body = "The first time you connect to a server, its key is pinned here and "
                       "checked on every later connection.",
               .icon = "security-high-symbolic",
               .secondaryLabel = "Import known_hosts",
               .secondaryAction = importKnownHosts}),
      m_noMatch({.title = "Nothing matches that search",
                 .body = "Try a different name.",
                 .icon = "system-search-symbolic",
                 .primaryLabel = "Clear the search",
                 .primaryAction = [this] {
                   m_searchField.setText("");
                   // Called directly, so the filter is cleared whether or not setText reports the
                   // change through onChanged.
                   setSearch("");
                 }}) {
  m_scaffold.setSubtitle("Encrypted on this device before it syncs");
  m_body.add(m_list, "list");
  m_body.add(m_empty, "empty");
  m_body.add(m_noMatch, "no match");
  m_scaffold.setBody(m_body);
  pack_start(m_scaffold, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // The payload map is ignored because rows need whole vault items, which render() reads from the
  // vault's state.
  m_watch = m_vault.knownHosts().subscribe(
      [this](const std::map<std::string, KnownHostPayload>&) { render(); });
}

void VaultScreen::on_size_allocate(Gtk::Allocation& allocation) {
  const bool wide = !design::isCompact(get_toplevel()->get_allocated_width());
  // Renders only when the window crosses the compact limit, not on each resize. m_wide starts
  // true, so a compact first allocation renders too.
  if (wide != m_wide) {
    m_wide = wide;
    render();
  }
  Gtk::Box::on_size_allocate(allocation);
}

void VaultScreen::setSearch(const std::string& text) {
  m_search = text;
  render();
}

void VaultScreen::render() {
  m_knownHosts = m_vault.state().value().ofKind(VaultItemKind::knownHost);
  const std::string query = lowerCase(trimmed(m_search));
  m_matches.clear();
  for (std::size_t i = 0; i < m_knownHosts.size(); ++i) {
    const auto& known = std::get<KnownHostPayload>(m_knownHosts[i].payload);
    // An empty query is found at position 0 of every name, so without a search all keys match.
    if (lowerCase(known.displayName()).find(query) != std::string::npos) m_matches.push_back(i);
  }
  const bool any = !m_knownHosts.empty();
  m_scaffold.setToolbar(any ? &m_searchField : nullptr);
  m_list.setPadding(m_wide ? 24 : 8, kSpaceAfterList);
  m_list.setCount(m_matches.size());
  // The vault being empty is tested first, since m_matches is empty then as well and would
  // otherwise show the no-match state.
  m_body.set_visible_child(!any ? "empty" : m_matches.empty() ? "no match" : "list");
}

Task<void> VaultScreen::open(VaultItem item) {
  co_await showKnownHostDetail(*this, std::move(item), [this](const VaultItem& chosen) {
    m_work.spawn(stopTrusting(chosen));
  });
}

Task<void> VaultScreen::stopTrusting(VaultItem item) {
  design::ConfirmOptions question{
      .title = "Delete " + item.name() + "?",
      .message = "This is removed from every device on this account and cannot be recovered.",
      .confirmLabel = "Delete",
      .destructive = true};
  const bool confirmed = co_await design::confirmAction(*this, std::move(question));
  if (!confirmed) co_return;
  // A failed deletion is shown here as a notice, so a std::exception does not leave the task.
  try {
    co_await m_vault.deleteItem(item.id);
  } catch (const std::exception& failure) {
    design::showGSnack(*this, userMessage(failure), design::GTone::danger);
  }
}

} // namespace vesk
