/*
 * Shows the open sessions as a tab strip over a stack of tab bodies, or an empty state when there
 * are none. Changes to the sessions, the tabs or the active session all lead to render, which
 * works from the current values and not from what changed. It brings m_tabBodies in line with the
 * tab list: bodies of vanished tabs go, new tabs get one, and the rest are kept and updated, so
 * switching tabs doesn't rebuild them.
 */
#include "app/features/sessions/sessions_screen.h"

namespace vesk {

SessionsScreen::SessionsScreen(SessionViewContext context, ShellNavigation& navigation)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_context(std::move(context)),
      m_navigation(navigation),
      m_empty({.title = "No open sessions",
               .body = "Connect to a host to open a terminal or browse its files. Sessions keep "
                       "running while you look at other screens.",
               .icon = "utilities-terminal-symbolic",
               .primaryLabel = "Go to hosts",
               .primaryAction = [this] { m_navigation.set(ShellDestination::hosts); },
               .secondaryLabel = "Open a local shell",
               .secondaryAction = [this] { m_context.sessions.openLocal(); }}),
      m_strip(m_context.sessions) {
  m_empty.set_valign(Gtk::ALIGN_CENTER);
  m_open.pack_start(m_strip, Gtk::PACK_SHRINK);
  m_open.pack_start(m_bodies, Gtk::PACK_EXPAND_WIDGET);
  m_body.add(m_empty, "empty");
  m_body.add(m_open, "open");
  pack_start(m_body, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  SessionManager& sessions = m_context.sessions;
  m_watch[0] = sessions.sessions().subscribe([this](const auto&) { render(); });
  m_watch[1] = sessions.tabs().tabs().subscribe([this](const auto&) { render(); });
  m_watch[2] = sessions.activeSession().subscribe([this](const auto&) { render(); });
}

void SessionsScreen::render() {
  SessionManager& sessions = m_context.sessions;
  const std::vector<SessionTab>& tabs = sessions.tabs().tabs().value();
  if (sessions.sessions().value().empty() || tabs.empty()) {
    m_body.set_visible_child("empty");
    // The stack lets go of each body before clear destroys it.
    for (auto& [id, body] : m_tabBodies) m_bodies.remove(*body);
    m_tabBodies.clear();
    return;
  }
  // The tab of the active session, else the last one.
  std::string selected = tabs.back().id;
  if (const std::optional<std::string>& active = sessions.activeSession().value()) {
    // An active session that is in no tab leaves the last tab selected.
    if (const std::optional<SessionTab> tab = sessions.tabs().tabOf(*active)) selected = tab->id;
  }
  for (auto body = m_tabBodies.begin(); body != m_tabBodies.end();) {
    const bool kept = std::any_of(tabs.begin(), tabs.end(),
                                  [&](const SessionTab& tab) { return tab.id == body->first; });
    if (kept) {
      ++body;
      continue;
    }
    m_bodies.remove(*body->second);
    // erase returns the next entry, so the walk goes on safely while the map shrinks.
    body = m_tabBodies.erase(body);
  }
  for (const SessionTab& tab : tabs) {
    // Indexing adds an empty entry for a new tab, which the block below fills.
    std::unique_ptr<TabBody>& body = m_tabBodies[tab.id];
    if (!body) {
      body = std::make_unique<TabBody>(m_context);
      m_bodies.add(*body, tab.id);
      // Shown before it is selected, since a stack won't switch to a hidden child.
      body->show();
    }
    body->present(tab, tab.id == selected);
  }
  m_bodies.set_visible_child(selected);
  m_strip.present(tabs, selected);
  m_body.set_visible_child("open");
}

} // namespace vesk
