#pragma once

#include "app/core/state/observable.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// How a tab's panes are laid out: side by side ("Split right") or stacked ("Split down").
enum class PaneAxis { horizontal, vertical };

// One tab of the sessions screen: one to four sessions shown as panes, one of them focused;
// broadcast sends what is typed in any pane to all of them.
struct SessionTab {
  std::string id;
  std::vector<std::string> panes; // session ids, in display order
  std::string focused;
  PaneAxis axis = PaneAxis::horizontal;
  bool broadcast = false; // only ever on with two or more panes

  bool operator==(const SessionTab&) const = default;
};

// The open sessions arranged into tabs, in the tab strip's order. A session is in at most one
// tab; a tab has one to four panes and goes with its last one.
class SessionTabs {
public:
  static constexpr std::size_t kMaxPanes = 4;

  const Observable<std::vector<SessionTab>>& tabs() const { return m_tabs; }

  // A new tab holding only the session: right after the tab holding after, or at the end.
  void addTab(const std::string& sessionId, const std::optional<std::string>& after = {});
  // Adds the session as the pane after beside, focused; false when beside is in no tab or its
  // tab is full. A one-pane tab takes the axis; a split one keeps its own.
  bool addPane(const std::string& sessionId, PaneAxis axis, const std::string& beside);
  void remove(const std::string& sessionId);
  void focus(const std::string& sessionId);
  void setBroadcast(const std::string& tabId, bool on);
  std::optional<SessionTab> tabOf(const std::string& sessionId) const;
  void clear();

private:
  void replace(const SessionTab& tab);

  Observable<std::vector<SessionTab>> m_tabs{{}};
};

} // namespace vesk
