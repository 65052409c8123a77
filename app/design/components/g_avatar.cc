#include "app/design/components/g_avatar.h"

namespace vesk::design {

GAvatar::GAvatar(const std::string& icon, int size) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("g-avatar");
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  m_icon.set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  m_icon.set_pixel_size(size / 2);
  m_icon.set_vexpand(true);
  pack_start(m_icon, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

GAvatar::GAvatar(Gtk::Widget& view, int size) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("g-avatar");
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  view.set_halign(Gtk::ALIGN_CENTER);
  view.set_valign(Gtk::ALIGN_CENTER);
  pack_start(view, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

} // namespace vesk::design
