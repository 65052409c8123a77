/*
 * Builds a row of texts and a switch drawn from two plain boxes, a thumb inside a track. A tap
 * does not flip the switch: it hands the negated value to onChanged, and the look and the checked
 * state change only when setValue is called. The constructor ends in setValue too, so the first
 * look comes from the same code as later ones.
 */
#include "app/design/components/g_switch_row.h"

namespace vesk::design {

GSwitchRow::GSwitchRow(GSwitchRowOptions options)
    : m_options(std::move(options)), m_row(Gtk::ORIENTATION_HORIZONTAL, 12),
      m_texts(Gtk::ORIENTATION_VERTICAL, 2), m_label(m_options.label),
      m_description(m_options.description) {
  get_style_context()->add_class("g-row");
  get_style_context()->add_class("g-switch-row");
  get_accessible()->set_role(Atk::ROLE_TOGGLE_BUTTON);
  setSemanticLabel(m_options.label);
  set_size_request(-1, 44);

  m_label.set_halign(Gtk::ALIGN_START);
  m_label.get_style_context()->add_class("g-switch-label");
  m_description.set_halign(Gtk::ALIGN_START);
  m_description.set_xalign(0.0);
  m_description.set_line_wrap(true);
  m_description.get_style_context()->add_class("g-row-description");
  m_texts.set_valign(Gtk::ALIGN_CENTER);
  m_texts.pack_start(m_label, Gtk::PACK_SHRINK);
  m_texts.pack_start(m_description, Gtk::PACK_SHRINK);

  m_track.get_style_context()->add_class("g-switch-track");
  m_track.set_size_request(36, 20);
  m_track.set_valign(Gtk::ALIGN_CENTER);
  m_thumb.get_style_context()->add_class("g-switch-thumb");
  m_thumb.set_size_request(16, 16);
  m_thumb.set_valign(Gtk::ALIGN_CENTER);
  // The 16 wide thumb and its two margins of 2 take 20 of the track's 36, which leaves 16 for it
  // to travel between start and end.
  m_thumb.set_margin_start(2);
  m_thumb.set_margin_end(2);
  m_track.pack_start(m_thumb, Gtk::PACK_EXPAND_WIDGET);

  m_row.property_margin() = 8;
  m_row.pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  m_row.pack_start(m_track, Gtk::PACK_SHRINK);
  m_row.show_all();
  add(m_row);

  setEnabledFlag(m_options.enabled);
  if (m_options.onChanged) {
    // The value is read at the tap: while it is false each tap asks for true, until setValue(true)
    // is called.
    setAction([this] { m_options.onChanged(!m_options.value); });
  }
  setValue(m_options.value);
}

void GSwitchRow::setValue(bool value) {
  m_options.value = value;
  m_thumb.set_halign(value ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  if (value) {
    m_track.get_style_context()->add_class("on");
  } else {
    m_track.get_style_context()->remove_class("on");
  }
  setAccessibleState(ATK_STATE_CHECKED, value);
}

} // namespace vesk::design
