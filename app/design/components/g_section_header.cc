#include "app/design/components/g_section_header.h"

namespace vesk::design {

GSectionHeader::GSectionHeader(const std::string& title, const std::string& subtitle,
                               GButton* action)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16), m_texts(Gtk::ORIENTATION_VERTICAL, 4),
      m_title(title), m_subtitle(subtitle) {
  get_style_context()->add_class("g-section-header");
  m_title.set_xalign(0.0);
  m_title.get_style_context()->add_class("g-section-title");
  m_title.get_accessible()->set_role(Atk::ROLE_HEADING);
  m_subtitle.set_xalign(0.0);
  m_subtitle.get_style_context()->add_class("g-section-subtitle");
  m_texts.pack_start(m_title, Gtk::PACK_SHRINK);
  if (!subtitle.empty()) m_texts.pack_start(m_subtitle, Gtk::PACK_SHRINK);
  pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  if (action) pack_end(*action, Gtk::PACK_SHRINK);
  show_all();
}

} // namespace vesk::design
