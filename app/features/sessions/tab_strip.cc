/*
 * Draws the row of session tabs and turns clicks on them into calls on the session manager. The
 * strip's present matches buttons to tabs by id, reusing those it has, and each button then draws
 * itself from its tab and that tab's focused session. The callbacks hold only the tab id and look
 * the tab up again when they run, so they act on its present focus. The context menu is a
 * coroutine owned by m_work, which waits for a choice and then carries it out.
 */
#include "app/features/sessions/tab_strip.h"

#include "app/design/menu.h"

#include <algorithm>

namespace vesk {

using namespace design;

namespace {

// Indexed by the numeric value of SessionPhase, so the order here has to follow that enum; the
// words are read out as part of the tab's accessible name.
constexpr const char* kPhaseNames[] = {"connecting", "awaitingHostKey", "awaitingInput",
                                       "connected",  "failed",          "closed"};

struct PhaseLook {
  const char* icon;
  const char* tone; // a style class
};

// Every phase but connected decides the look alone. A connected session falls out of the switch
// and is told apart by kind first, then transport, so a files session gets the folder whatever its
// transport is.
PhaseLook phaseLookOf(const SessionState& session) {
  switch (session.phase) {
  case SessionPhase::connecting: return {"view-more-horizontal-symbolic", "vesk-muted"};
  case SessionPhase::awaitingHostKey:
  case SessionPhase::awaitingInput: return {"dialog-password-symbolic", "vesk-warning"};
  case SessionPhase::failed: return {"dialog-error-symbolic", "vesk-danger"};
  case SessionPhase::closed: return {"network-offline-symbolic", "vesk-warning"};
  case SessionPhase::connected: break;
  }
  // Each kind's own icon, where the system found on the host has no mark.
  if (session.kind == SessionKind::files) return {"folder-symbolic", "vesk-success"};
  if (session.transport == SessionTransport::local) return {"computer-symbolic", "vesk-success"};
  if (session.transport == SessionTransport::serial) {
    return {"network-wired-symbolic", "vesk-success"};
  }
  return {"utilities-terminal-symbolic", "vesk-success"};
}

// What the context menu can return; tabMenu builds one entry for each value and switches on the
// result.
enum class TabChoice { duplicate, right, down, broadcast, close, others };

} // namespace

std::string SessionTabButton::labelOf(const SessionTab& tab, const SessionState& focused) {
  const std::string title = focused.tabTitle();
  // With the title "db", one pane gives "db" and three panes give "db +2".
  if (tab.panes.size() < 2) return title;
  return title + " +" + std::to_string(tab.panes.size() - 1);
}

SessionTabButton::SessionTabButton(std::function<void()> select, std::function<void()> close,
                                   std::function<void(std::pair<int, int>)> menu)
    : m_menuPress(*this, std::move(menu)),
      m_close({.icon = "window-close-symbolic", .action = std::move(close), .iconSize = 14}) {
  get_style_context()->add_class("vesk-session-tab");
  get_accessible()->set_description("Right-click or long-press for more options");
  m_label.set_ellipsize(Pango::ELLIPSIZE_END);
  m_label.set_max_width_chars(24);
  m_broadcast.set_from_icon_name("network-transmit-symbolic", Gtk::ICON_SIZE_MENU);
  m_broadcast.set_pixel_size(14);
  m_broadcast.get_style_context()->add_class("vesk-warning");
  // Set before the show_all on the row, which would otherwise reveal the mark; present shows it
  // while the tab broadcasts.
  m_broadcast.set_no_show_all(true);
  m_row.set_margin_start(12);
  m_row.set_margin_end(2);
  m_row.pack_start(m_phase, Gtk::PACK_SHRINK);
  m_row.pack_start(m_label, Gtk::PACK_EXPAND_WIDGET);
  m_row.pack_start(m_broadcast, Gtk::PACK_SHRINK);
  m_row.pack_start(m_close, Gtk::PACK_SHRINK);
  m_row.show_all();
  add(m_row);
  set_size_request(-1, 40);
  set_valign(Gtk::ALIGN_CENTER);
  setAction(std::move(select));
}

void SessionTabButton::present(const SessionTab& tab, const SessionState& focused, bool selected) {
  const std::string label = labelOf(tab, focused);
  m_label.set_text(label);
  if (selected) {
    get_style_context()->add_class("selected");
  } else {
    get_style_context()->remove_class("selected");
  }
  setAccessibleState(ATK_STATE_SELECTED, selected);
  std::string name = label + ", " + kPhaseNames[static_cast<std::size_t>(focused.phase)];
  if (tab.broadcast) name += ", typing in all panes";
  setSemanticLabel(name);
  m_close.tile().setLabel("Close " + focused.title);
  const PhaseLook look = phaseLookOf(focused);
  // A connected session to a host whose system is known shows that system's mark; a files
  // session keeps its folder.
  const bool marked = focused.phase == SessionPhase::connected && focused.kind != SessionKind::files;
  // An empty id leaves the mark with only the fallback icon to go by, which is how the other
  // phases and files sessions keep the icon of their look.
  m_phase.show(marked ? focused.osId : "", look.icon);
  // The button is reused between phases, so the tone of the last one has to go before the new one
  // is added, or both classes would apply.
  for (const char* tone : {"vesk-muted", "vesk-warning", "vesk-danger", "vesk-success"}) {
    m_phase.get_style_context()->remove_class(tone);
  }
  m_phase.get_style_context()->add_class(look.tone);
  m_broadcast.set_visible(tab.broadcast);
}

bool SessionTabButton::on_button_press_event(GdkEventButton* event) {
  // The menu press sees the event first; if it takes it, the base class never starts a click, so
  // opening the menu does not also select the tab.
  if (m_menuPress.press(event)) return true;
  return GInteractive::on_button_press_event(event);
}

bool SessionTabButton::on_button_release_event(GdkEventButton* event) {
  if (m_menuPress.release(event)) return true;
  return GInteractive::on_button_release_event(event);
}

bool SessionTabButton::on_leave_notify_event(GdkEventCrossing* event) {
  // Unlike press and release, leaving is passed on to both, as neither can claim it.
  m_menuPress.leave();
  return GInteractive::on_leave_notify_event(event);
}

void SessionTabButton::get_preferred_width_vfunc(int& minimum, int& natural) const {
  constexpr int kMostWidth = 240;
  GInteractive::get_preferred_width_vfunc(minimum, natural);
  // Both values are capped, since a minimum above the natural width would be an invalid request:
  // 300 and 400 become 240 and 240, while 90 and 180 stay.
  minimum = std::min(minimum, kMostWidth);
  natural = std::min(natural, kMostWidth);
}

TabStrip::TabStrip(SessionManager& sessions)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), m_sessions(sessions),
      m_open({.icon = "list-add-symbolic", .label = "Open a local shell", .action = [this] {
                m_sessions.openLocal();
              }}) {
  get_style_context()->add_class("vesk-tab-strip");
  set_size_request(-1, 48);
  m_scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  m_scroller.set_propagate_natural_height(true);
  m_tabs.set_margin_start(8);
  m_scroller.add(m_tabs);
  pack_start(m_scroller, Gtk::PACK_EXPAND_WIDGET);
  pack_start(m_open, Gtk::PACK_SHRINK);
  show_all();
}

void TabStrip::present(const std::vector<SessionTab>& tabs, const std::string& selectedTab) {
  // Buttons still in use move from m_buttons into this map; whatever stays behind belongs to tabs
  // that are no longer drawn.
  std::map<std::string, std::unique_ptr<SessionTabButton>> kept;
  int place = 0;
  for (const SessionTab& tab : tabs) {
    const SessionState* focused = m_sessions.byId(tab.focused);
    // Skipping also leaves an existing button in m_buttons, so the loop at the end takes it out of
    // the box.
    if (!focused) continue; // a tab whose session is gone already draws nothing
    auto found = m_buttons.find(tab.id);
    // Moving the pointer out leaves the map entry in place but null, so found remains valid for
    // the test below.
    std::unique_ptr<SessionTabButton> button =
        found != m_buttons.end() ? std::move(found->second) : newButton(tab.id);
    if (found == m_buttons.end()) {
      m_tabs.pack_start(*button, Gtk::PACK_SHRINK);
      button->show();
    }
    button->present(tab, *focused, tab.id == selectedTab);
    // place counts only the tabs drawn, so a skipped one leaves no gap in the positions.
    m_tabs.reorder_child(*button, place++);
    kept.emplace(tab.id, std::move(button));
  }
  for (auto& [id, gone] : m_buttons) {
    // Null entries are the buttons that moved to kept; the others leave the box here and are
    // destroyed when the map is replaced.
    if (gone) m_tabs.remove(*gone);
  }
  m_buttons = std::move(kept);
}

std::unique_ptr<SessionTabButton> TabStrip::newButton(const std::string& tabId) {
  // Tabs change once a tap is handled, never under the tab reporting it.
  SessionManager& sessions = m_sessions;
  return std::make_unique<SessionTabButton>(
      [this, &sessions, tabId] {
        if (const std::optional<SessionTab> tab = current(tabId)) {
          // The deferred step copies the session id and refers to the manager, not to the button
          // or the strip.
          sessions.soon([&sessions, id = tab->focused] { sessions.setActiveSession(id); });
        }
      },
      [this, &sessions, tabId] {
        if (const std::optional<SessionTab> tab = current(tabId))
          sessions.closeTabSoon(tab->focused);
      },
      [this, tabId](std::pair<int, int> at) { m_work.spawn(tabMenu(tabId, at)); });
}

// Returns a copy, so the caller's tab stays as it was read even if the manager's list changes
// afterwards.
std::optional<SessionTab> TabStrip::current(const std::string& tabId) const {
  for (const SessionTab& tab : m_sessions.tabs().tabs().value()) {
    if (tab.id == tabId) return tab;
  }
  return std::nullopt;
}

// Takes its arguments by value because the coroutine outlives the call that starts it. The tab is
// copied before the wait, and the chosen action uses that copy, not a new lookup.
Task<void> TabStrip::tabMenu(std::string tabId, std::pair<int, int> at) {
  using Item = GMenuItem<TabChoice>;
  const std::optional<SessionTab> shown = current(tabId);
  if (!shown) co_return;
  const SessionTab tab = *shown;
  // Splitting adds a pane, so both split entries are greyed out once the tab holds kMaxPanes;
  // Duplicate without an axis stays enabled.
  const bool room = tab.panes.size() < SessionTabs::kMaxPanes;
  std::vector<Item> entries{
      Item{.value = TabChoice::duplicate, .label = "Duplicate", .icon = "edit-copy-symbolic"},
      Item{.value = TabChoice::right,
           .label = "Split right",
           .icon = "view-dual-symbolic",
           .enabled = room},
      Item{.value = TabChoice::down,
           .label = "Split down",
           .icon = "view-paged-symbolic",
           .enabled = room},
  };
  // Broadcasting needs a second pane to type into, so a tab with one pane gets neither the entry
  // nor its separator.
  if (tab.panes.size() >= 2) {
    entries.push_back(Item{});
    entries.push_back(Item{
        .value = TabChoice::broadcast, .label = "Type in all panes", .checked = tab.broadcast});
  }
  entries.push_back(Item{});
  entries.push_back(Item{.value = TabChoice::close,
                         .label = tab.panes.size() == 1 ? "Close" : "Close tab and its panes",
                         .icon = "window-close-symbolic"});
  entries.push_back(Item{.value = TabChoice::others,
                         .label = "Close other tabs",
                         .enabled = m_sessions.tabs().tabs().value().size() >= 2});
  const std::optional<TabChoice> chosen =
      co_await showGMenu<TabChoice>(*this, at, std::move(entries));
  // The menu was dismissed without a choice.
  if (!chosen) co_return;
  const std::string focused = tab.focused;
  switch (*chosen) {
  case TabChoice::duplicate: m_sessions.duplicate(focused); break;
  case TabChoice::right: m_sessions.duplicate(focused, PaneAxis::horizontal); break;
  case TabChoice::down: m_sessions.duplicate(focused, PaneAxis::vertical); break;
  // Sets the opposite of the state the check mark showed when the menu opened.
  case TabChoice::broadcast: m_sessions.tabs().setBroadcast(tab.id, !tab.broadcast); break;
  case TabChoice::close: co_await m_sessions.closeTab(focused); break;
  case TabChoice::others: co_await m_sessions.closeOthers(focused); break;
  }
}

} // namespace vesk
