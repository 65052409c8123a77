#include "app/features/sessions/tab_strip.h"

#include "app/design/menu.h"

namespace vesk {

using namespace design;

namespace {

constexpr const char* kPhaseNames[] = {"connecting", "awaitingHostKey", "awaitingInput",
                                       "connected",  "failed",          "closed"};

struct PhaseLook {
  const char* icon;
  const char* tone; // a style class
};

PhaseLook phaseLookOf(const SessionState& session) {
  switch (session.phase) {
  case SessionPhase::connecting: return {"view-more-horizontal-symbolic", "vesk-muted"};
  case SessionPhase::awaitingHostKey:
  case SessionPhase::awaitingInput: return {"dialog-password-symbolic", "vesk-warning"};
  case SessionPhase::failed: return {"dialog-error-symbolic", "vesk-danger"};
  case SessionPhase::closed: return {"network-offline-symbolic", "vesk-warning"};
  case SessionPhase::connected: break;
  }
  // The system's own mark comes with OS detection; until then each kind's fallback.
  if (session.kind == SessionKind::files) return {"folder-symbolic", "vesk-success"};
  if (session.transport == SessionTransport::local) return {"computer-symbolic", "vesk-success"};
  if (session.transport == SessionTransport::serial) {
    return {"network-wired-symbolic", "vesk-success"};
  }
  return {"utilities-terminal-symbolic", "vesk-success"};
}

enum class TabChoice { duplicate, right, down, broadcast, close, others };

} // namespace

std::string SessionTabButton::labelOf(const SessionTab& tab, const SessionState& focused) {
  const std::string title = focused.tabTitle();
  if (tab.panes.size() < 2) return title;
  return title + " +" + std::to_string(tab.panes.size() - 1);
}

SessionTabButton::SessionTabButton(const SessionTab& tab, const SessionState& focused,
                                   bool selected, std::function<void()> select,
                                   std::function<void()> close,
                                   std::function<void(std::pair<int, int>)> menu)
    : m_menu(std::move(menu)), m_label(labelOf(tab, focused)),
      m_close({.icon = "window-close-symbolic",
               .label = "Close " + focused.title,
               .action = std::move(close),
               .iconSize = 14}) {
  get_style_context()->add_class("vesk-session-tab");
  if (selected) get_style_context()->add_class("selected");
  setAccessibleState(ATK_STATE_SELECTED, selected);
  std::string name =
      labelOf(tab, focused) + ", " + kPhaseNames[static_cast<std::size_t>(focused.phase)];
  if (tab.broadcast) name += ", typing in all panes";
  setSemanticLabel(name);
  get_accessible()->set_description("Right-click or long-press for more options");
  const PhaseLook look = phaseLookOf(focused);
  m_phase.set_from_icon_name(look.icon, Gtk::ICON_SIZE_MENU);
  m_phase.set_pixel_size(14);
  m_phase.get_style_context()->add_class(look.tone);
  m_label.set_ellipsize(Pango::ELLIPSIZE_END);
  m_label.set_max_width_chars(24);
  m_broadcast.set_from_icon_name("network-transmit-symbolic", Gtk::ICON_SIZE_MENU);
  m_broadcast.set_pixel_size(14);
  m_broadcast.get_style_context()->add_class("vesk-warning");
  m_row.set_margin_start(12);
  m_row.set_margin_end(2);
  m_row.pack_start(m_phase, Gtk::PACK_SHRINK);
  m_row.pack_start(m_label, Gtk::PACK_EXPAND_WIDGET);
  if (tab.broadcast) m_row.pack_start(m_broadcast, Gtk::PACK_SHRINK);
  m_row.pack_start(m_close, Gtk::PACK_SHRINK);
  m_row.show_all();
  add(m_row);
  set_size_request(-1, 40);
  set_valign(Gtk::ALIGN_CENTER);
  setAction(std::move(select));
}

bool SessionTabButton::on_button_press_event(GdkEventButton* event) {
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_SECONDARY) {
    int x = 0;
    int y = 0;
    translate_coordinates(*get_toplevel(), static_cast<int>(event->x), static_cast<int>(event->y),
                          x, y);
    m_menu({x, y});
    return true;
  }
  return GInteractive::on_button_press_event(event);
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
  for (const auto& button : m_buttons) m_tabs.remove(*button);
  m_buttons.clear();
  for (const SessionTab& tab : tabs) {
    const SessionState* focused = m_sessions.byId(tab.focused);
    if (!focused) continue; // a tab whose session is gone already draws nothing
    const std::string id = tab.focused;
    // The strip is drawn again after a tap changes the tabs: the change comes once the tap is
    // handled, never under the tab reporting it.
    SessionManager& sessions = m_sessions;
    m_buttons.push_back(std::make_unique<SessionTabButton>(
        tab, *focused, tab.id == selectedTab,
        [&sessions, id] { sessions.soon([&sessions, id] { sessions.setActiveSession(id); }); },
        [&sessions, id] { sessions.closeTabSoon(id); },
        [this, tab](std::pair<int, int> at) { m_work.spawn(tabMenu(tab, at)); }));
    m_tabs.pack_start(*m_buttons.back(), Gtk::PACK_SHRINK);
    m_buttons.back()->show();
  }
}

Task<void> TabStrip::tabMenu(SessionTab tab, std::pair<int, int> at) {
  using Item = GMenuItem<TabChoice>;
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
  if (!chosen) co_return;
  const std::string focused = tab.focused;
  switch (*chosen) {
  case TabChoice::duplicate: m_sessions.duplicate(focused); break;
  case TabChoice::right: m_sessions.duplicate(focused, PaneAxis::horizontal); break;
  case TabChoice::down: m_sessions.duplicate(focused, PaneAxis::vertical); break;
  case TabChoice::broadcast: m_sessions.tabs().setBroadcast(tab.id, !tab.broadcast); break;
  case TabChoice::close: co_await m_sessions.closeTab(focused); break;
  case TabChoice::others: co_await m_sessions.closeOthers(focused); break;
  }
}

} // namespace vesk
