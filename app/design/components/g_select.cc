#include "app/design/components/g_select.h"

namespace vesk::design {

GSelectBox::GSelectBox() : m_row(Gtk::ORIENTATION_HORIZONTAL, 8) {
  get_style_context()->add_class("g-select-box");
  get_accessible()->set_role(Atk::ROLE_COMBO_BOX);
  set_size_request(-1, 48);
  m_text.set_halign(Gtk::ALIGN_START);
  m_text.set_ellipsize(Pango::ELLIPSIZE_END);
  m_chevron.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  m_chevron.set_pixel_size(20);
  m_chevron.get_style_context()->add_class("vesk-muted");
  m_row.pack_start(m_text, Gtk::PACK_EXPAND_WIDGET);
  m_row.pack_start(m_chevron, Gtk::PACK_SHRINK);
  m_row.set_margin_start(12);
  m_row.set_margin_end(12);
  m_row.set_valign(Gtk::ALIGN_CENTER);
  m_row.show_all();
  add(m_row);
}

void GSelectBox::show(const std::optional<std::string>& chosenLabel, const std::string& hint) {
  m_text.set_text(chosenLabel.value_or(hint));
  if (chosenLabel) {
    m_text.get_style_context()->remove_class("hint");
  } else {
    m_text.get_style_context()->add_class("hint");
  }
}

void GSelectBox::setError(bool error) {
  if (error) {
    get_style_context()->add_class("error");
  } else {
    get_style_context()->remove_class("error");
  }
}

} // namespace vesk::design
