#include "app/design/components/g_badge.h"

namespace vesk::design {

GBadge::GBadge(const std::string& label, GTone tone, const std::string& icon)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), m_label(label) {
  get_style_context()->add_class("g-badge");
  get_style_context()->add_class(toneClass(tone));
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  if (!icon.empty()) {
    m_icon.set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
    m_icon.set_pixel_size(12);
    pack_start(m_icon, Gtk::PACK_SHRINK);
  }
  pack_start(m_label, Gtk::PACK_SHRINK);
  show_all();
}

} // namespace vesk::design
