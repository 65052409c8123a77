/*
 * Shows the panes of one tab and keeps them in step with the SessionTab handed to present. The new
 * tab is compared with the stored copy, the pane box is rebuilt only if the panes or the axis
 * differ, and then the views learn their place and the broadcast strip is refreshed. The stop
 * button reads the same stored copy, so it does nothing before the first present.
 */
#include "app/features/sessions/tab_body.h"

namespace vesk {

using namespace design;

TabBody::TabBody(SessionViewContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_context(std::move(context)),
      m_stop({.label = "Stop",
              .action =
                  [this] {
                    if (m_tab) m_context.sessions.tabs().setBroadcast(m_tab->id, false);
                  },
              .variant = GButtonVariant::ghost,
              .size = GButtonSize::sm}) {
  m_broadcast.get_style_context()->add_class("vesk-broadcast-bar");
  m_broadcast.set_size_request(-1, 44);
  m_broadcastIcon.set_from_icon_name("network-transmit-symbolic", Gtk::ICON_SIZE_MENU);
  m_broadcastText.set_xalign(0.0);
  m_broadcastText.set_ellipsize(Pango::ELLIPSIZE_END);
  m_broadcast.pack_start(m_broadcastIcon, Gtk::PACK_SHRINK);
  m_broadcast.pack_start(m_broadcastText, Gtk::PACK_EXPAND_WIDGET);
  m_broadcast.pack_start(m_stop, Gtk::PACK_SHRINK);
  m_panes.set_homogeneous(true);
  pack_start(m_broadcast, Gtk::PACK_SHRINK);
  pack_start(m_panes, Gtk::PACK_EXPAND_WIDGET);
  m_broadcast.show_all();
  // From here a show_all on a parent passes the strip by, so its visibility is left to present.
  m_broadcast.set_no_show_all(true);
  m_panes.show();
}

void TabBody::present(const SessionTab& tab, bool selected) {
  // Has to come before m_tab is overwritten: the old copy is what shows whether the layout
  // changed.
  if (!m_tab || m_tab->panes != tab.panes || m_tab->axis != tab.axis) layOut(tab);
  m_tab = tab;
  const bool split = tab.panes.size() > 1;
  for (const auto& [id, view] : m_views) {
    // In a selected tab with panes a and b, b focused, a gets (false, true) and b (true, true); a
    // lone pane gets (true, false).
    view->setPlace(selected && (!split || id == tab.focused), split);
  }
  m_broadcast.set_visible(tab.broadcast);
  m_broadcastText.set_text("Typing goes to all " + std::to_string(tab.panes.size()) +
                           " panes in this tab.");
}

void TabBody::layOut(const SessionTab& tab) {
  // All views leave the box first because pack_start appends: packing them again below gives the
  // order of tab.panes.
  for (const auto& [id, view] : m_views) m_panes.remove(*view);
  std::erase_if(m_views, [&](const auto& entry) {
    return std::find(tab.panes.begin(), tab.panes.end(), entry.first) == tab.panes.end();
  });
  m_panes.set_orientation(tab.axis == PaneAxis::horizontal ? Gtk::ORIENTATION_HORIZONTAL
                                                           : Gtk::ORIENTATION_VERTICAL);
  for (std::size_t i = 0; i < tab.panes.size(); ++i) {
    // A new pane gets an empty slot here, filled on the next line; a pane that stayed keeps its
    // view.
    std::unique_ptr<SessionView>& view = m_views[tab.panes[i]];
    if (!view) view = std::make_unique<SessionView>(m_context, tab.panes[i]);
    // A 1-pixel divider before every pane but the first, across the split.
    auto style = view->get_style_context();
    style->remove_class("after-left");
    style->remove_class("after-above");
    if (i > 0) style->add_class(tab.axis == PaneAxis::horizontal ? "after-left" : "after-above");
    m_panes.pack_start(*view, Gtk::PACK_EXPAND_WIDGET);
    view->show();
  }
}

} // namespace vesk
