/*
 * Lays out a page as a header, a toolbar and a body, and fits the side margins to the window's
 * width during allocation. The toolbar and body can be swapped at run time; only pointers to them
 * are kept.
 */
#include "app/design/content_scaffold.h"

#include "app/design/theme.h"

namespace vesk::design {

ContentScaffold::ContentScaffold(const std::string& title, std::vector<Gtk::Widget*> actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("vesk-page");
  m_title.set_text(title);
  m_title.set_xalign(0);
  m_title.set_line_wrap(true);
  m_title.get_style_context()->add_class("vesk-page-title");
  m_title.get_accessible()->set_role(Atk::ROLE_HEADING);
  m_subtitle.set_xalign(0);
  m_subtitle.get_style_context()->add_class("vesk-page-subtitle");
  m_subtitle.set_no_show_all(true);
  m_titles.pack_start(m_title, Gtk::PACK_SHRINK);
  m_titles.pack_start(m_subtitle, Gtk::PACK_SHRINK);
  m_header.pack_start(m_titles, Gtk::PACK_EXPAND_WIDGET);
  for (Gtk::Widget* action : actions) m_actions.pack_start(*action, Gtk::PACK_SHRINK);
  m_actions.set_valign(Gtk::ALIGN_CENTER);
  m_header.pack_end(m_actions, Gtk::PACK_SHRINK);
  m_header.set_margin_top(24);
  m_header.set_margin_bottom(16);
  m_toolbar.set_margin_bottom(16);
  // Keeps a parent's show_all from showing the toolbar's box, with its bottom margin, while it is
  // empty.
  m_toolbar.set_no_show_all(true);
  pack_start(m_header, Gtk::PACK_SHRINK);
  pack_start(m_toolbar, Gtk::PACK_SHRINK);
  applyPadding(32);
}

void ContentScaffold::setSubtitle(const std::optional<std::string>& subtitle) {
  m_subtitle.set_text(subtitle.value_or(""));
  // Presence decides, not length: an empty string that is set still shows the label.
  m_subtitle.set_visible(subtitle.has_value());
}

void ContentScaffold::setToolbar(Gtk::Widget* toolbar) {
  // The same toolbar again stays where it is (keeping, say, the keyboard focus of its field).
  if (toolbar == m_toolbarView) return;
  m_toolbarView = toolbar;
  for (Gtk::Widget* child : m_toolbar.get_children()) m_toolbar.remove(*child);
  if (toolbar) {
    m_toolbar.pack_start(*toolbar, Gtk::PACK_EXPAND_WIDGET);
    // Shows only the toolbar itself; the caller shows what is inside it.
    toolbar->show();
  }
  m_toolbar.set_visible(toolbar != nullptr);
}

void ContentScaffold::setBody(Gtk::Widget& body) {
  // The earlier body is still used here, so it must outlive this call.
  if (m_body) remove(*m_body);
  m_body = &body;
  pack_start(body, Gtk::PACK_EXPAND_WIDGET);
  body.show();
}

void ContentScaffold::on_size_allocate(Gtk::Allocation& allocation) {
  // The window's width decides, as for every compact layout; the margins are read when the
  // rows are allocated below.
  const int side = isCompact(get_toplevel()->get_allocated_width()) ? 16 : 32;
  // Changing a margin queues another resize, so the margins are touched only when the width
  // crosses the compact limit, not on every allocation.
  if (side != m_side) applyPadding(side);
  Gtk::Box::on_size_allocate(allocation);
}

void ContentScaffold::applyPadding(int side) {
  for (Gtk::Widget* row : {static_cast<Gtk::Widget*>(&m_header),
                           static_cast<Gtk::Widget*>(&m_toolbar)}) {
    row->set_margin_start(side);
    row->set_margin_end(side);
  }
  // Remembered for the comparison in on_size_allocate.
  m_side = side;
}

} // namespace vesk::design
