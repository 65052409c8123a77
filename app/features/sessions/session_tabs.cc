/*
 * Keeps the arrangement of sessions into tabs as one observable list. A change works on a copy, of
 * the whole list or of one tab, and sets the result back, so subscribers see a finished
 * arrangement and not a half-made one. Edits that start from a session find its tab through tabOf,
 * and replace writes the edited copy over the entry with the same tab id.
 */
#include "app/features/sessions/session_tabs.h"

#include "app/core/uuid.h"

#include <algorithm>

namespace vesk {
namespace {

bool holds(const SessionTab& tab, const std::string& sessionId) {
  return std::find(tab.panes.begin(), tab.panes.end(), sessionId) != tab.panes.end();
}

} // namespace

void SessionTabs::addTab(const std::string& sessionId, const std::optional<std::string>& after) {
  std::vector<SessionTab> tabs = m_tabs.value();
  SessionTab tab{.id = newUuid(), .panes = {sessionId}, .focused = sessionId};
  auto place = tabs.end();
  if (after) {
    const auto found = std::find_if(tabs.begin(), tabs.end(),
                                    [&](const SessionTab& each) { return holds(each, *after); });
    // When found is the last tab, found + 1 is the end, so the new tab is appended.
    if (found != tabs.end()) place = found + 1;
  }
  tabs.insert(place, std::move(tab));
  m_tabs.set(std::move(tabs));
}

bool SessionTabs::addPane(const std::string& sessionId, PaneAxis axis, const std::string& beside) {
  std::optional<SessionTab> tab = tabOf(beside);
  if (!tab || tab->panes.size() >= kMaxPanes) return false;
  if (tab->panes.size() == 1) tab->axis = axis;
  // The search can't miss, since tabOf chose this tab for holding beside: c added beside a in [a,
  // b] gives [a, c, b].
  tab->panes.insert(std::find(tab->panes.begin(), tab->panes.end(), beside) + 1, sessionId);
  tab->focused = sessionId;
  replace(*tab);
  return true;
}

void SessionTabs::remove(const std::string& sessionId) {
  std::optional<SessionTab> tab = tabOf(sessionId);
  if (!tab) return;
  std::erase(tab->panes, sessionId);
  if (tab->panes.empty()) {
    std::vector<SessionTab> tabs = m_tabs.value();
    std::erase_if(tabs, [&](const SessionTab& each) { return each.id == tab->id; });
    m_tabs.set(std::move(tabs));
    return;
  }
  // front() is there to take: a tab left without panes has already returned above.
  if (tab->focused == sessionId) tab->focused = tab->panes.front();
  tab->broadcast = tab->broadcast && tab->panes.size() >= 2;
  replace(*tab);
}

void SessionTabs::focus(const std::string& sessionId) {
  std::optional<SessionTab> tab = tabOf(sessionId);
  if (!tab || tab->focused == sessionId) return;
  tab->focused = sessionId;
  replace(*tab);
}

void SessionTabs::setBroadcast(const std::string& tabId, bool on) {
  for (const SessionTab& each : m_tabs.value()) {
    if (each.id != tabId) continue;
    SessionTab tab = each;
    tab.broadcast = on && tab.panes.size() >= 2;
    if (tab.broadcast != each.broadcast) replace(tab);
    // The loop stops here because replace has just set a new list.
    return;
  }
}

std::optional<SessionTab> SessionTabs::tabOf(const std::string& sessionId) const {
  for (const SessionTab& tab : m_tabs.value()) {
    if (holds(tab, sessionId)) return tab;
  }
  return std::nullopt;
}

void SessionTabs::clear() { m_tabs.set({}); }

void SessionTabs::replace(const SessionTab& tab) {
  std::vector<SessionTab> tabs = m_tabs.value();
  for (SessionTab& each : tabs) {
    if (each.id == tab.id) each = tab;
  }
  m_tabs.set(std::move(tabs));
}

} // namespace vesk
