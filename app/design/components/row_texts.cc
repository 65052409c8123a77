/*
 * Stacks a title over a subtitle that takes up room only while its text is not empty; setSubtitle
 * alone decides that, and no_show_all keeps a parent's show_all from overriding it.
 */
#include "app/design/components/row_texts.h"

namespace vesk::design {

RowTexts::RowTexts() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  m_title.set_halign(Gtk::ALIGN_START);
  // Ellipsizing also lets the label shrink below its text's full width.
  m_title.set_ellipsize(Pango::ELLIPSIZE_END);
  m_title.get_style_context()->add_class("g-row-title");
  m_subtitle.set_halign(Gtk::ALIGN_START);
  m_subtitle.set_ellipsize(Pango::ELLIPSIZE_END);
  m_subtitle.get_style_context()->add_class("g-row-subtitle");
  m_subtitle.set_no_show_all(true);
  set_valign(Gtk::ALIGN_CENTER);
  pack_start(m_title, Gtk::PACK_SHRINK);
  pack_start(m_subtitle, Gtk::PACK_SHRINK);
  m_title.show();
}

void RowTexts::setTitle(const std::string& title) { m_title.set_text(title); }

void RowTexts::setSubtitle(const std::string& subtitle) {
  m_subtitle.set_text(subtitle);
  m_subtitle.set_visible(!subtitle.empty());
}

} // namespace vesk::design
