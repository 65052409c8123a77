#include "app/design/components/g_checkbox.h"

namespace vesk::design {

GCheckbox::GCheckbox(GCheckboxOptions options)
    : m_options(std::move(options)), m_row(Gtk::ORIENTATION_HORIZONTAL, 12),
      m_texts(Gtk::ORIENTATION_VERTICAL, 2), m_label(m_options.label) {
  get_style_context()->add_class("g-row");
  get_style_context()->add_class("g-checkbox");
  get_accessible()->set_role(Atk::ROLE_CHECK_BOX);
  setSemanticLabel(m_options.label);
  set_size_request(-1, 44);

  m_box.get_style_context()->add_class("g-check-box");
  m_box.set_size_request(20, 20);
  m_box.set_valign(Gtk::ALIGN_CENTER);
  m_check.set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_MENU);
  m_check.set_pixel_size(14);
  m_check.set_halign(Gtk::ALIGN_CENTER);
  m_box.set_halign(Gtk::ALIGN_START);
  m_box.pack_start(m_check, Gtk::PACK_EXPAND_WIDGET);

  m_label.set_halign(Gtk::ALIGN_START);
  m_label.get_style_context()->add_class("g-check-label");
  m_texts.set_valign(Gtk::ALIGN_CENTER);
  m_texts.pack_start(m_label, Gtk::PACK_SHRINK);
  if (m_options.description) {
    m_description.set_text(*m_options.description);
    m_description.set_halign(Gtk::ALIGN_START);
    m_description.set_xalign(0.0);
    m_description.set_line_wrap(true);
    if (m_options.descriptionLines > 0) {
      m_description.set_lines(m_options.descriptionLines);
      m_description.set_ellipsize(Pango::ELLIPSIZE_END);
    }
    m_description.get_style_context()->add_class("g-row-description");
    m_texts.pack_start(m_description, Gtk::PACK_SHRINK);
  }
  m_row.property_margin() = 8;
  m_row.pack_start(m_box, Gtk::PACK_SHRINK);
  m_row.pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  m_row.show_all();
  add(m_row);

  m_check.set_no_show_all(true);
  setEnabledFlag(m_options.enabled);
  if (m_options.onChanged) {
    setAction([this] { m_options.onChanged(!m_options.value); });
  }
  setValue(m_options.value);
}

void GCheckbox::setTexts(const std::string& label, const std::string& description) {
  m_options.label = label;
  m_label.set_text(label);
  m_description.set_text(description);
  setSemanticLabel(label);
  setTooltip(description);
}

void GCheckbox::setValue(bool value) {
  m_options.value = value;
  m_check.set_visible(value);
  if (value) {
    m_box.get_style_context()->add_class("checked");
  } else {
    m_box.get_style_context()->remove_class("checked");
  }
  setAccessibleState(ATK_STATE_CHECKED, value);
}

} // namespace vesk::design
