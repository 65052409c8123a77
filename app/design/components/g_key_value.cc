#include "app/design/components/g_key_value.h"

namespace vesk::design {

GKeyValue::GKeyValue(const std::string& label, const std::string& value, bool monospace)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), m_label(label), m_value(value) {
  get_style_context()->add_class("g-key-value");
  set_margin_top(8);
  set_margin_bottom(8);
  m_label.set_size_request(120, -1);
  m_label.set_xalign(0.0);
  m_label.set_valign(Gtk::ALIGN_START);
  m_label.get_style_context()->add_class("g-key");
  m_value.set_selectable(true);
  m_value.set_xalign(0.0);
  m_value.set_line_wrap(true);
  m_value.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  m_value.get_style_context()->add_class(monospace ? "g-value-code" : "g-value");
  pack_start(m_label, Gtk::PACK_SHRINK);
  pack_start(m_value, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

} // namespace vesk::design
