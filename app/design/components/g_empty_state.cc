#include "app/design/components/g_empty_state.h"

namespace vesk::design {

GEmptyState::GEmptyState(GEmptyStateOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_title(options.title), m_body(options.body) {
  get_style_context()->add_class("g-empty-state");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  property_margin() = 32;
  m_icon.set_from_icon_name(options.icon, Gtk::ICON_SIZE_DIALOG);
  m_icon.set_pixel_size(32);
  m_icon.get_style_context()->add_class("vesk-muted");
  m_title.get_style_context()->add_class("g-empty-title");
  m_title.set_justify(Gtk::JUSTIFY_CENTER);
  m_title.set_line_wrap(true);
  m_title.set_max_width_chars(40);
  m_title.get_accessible()->set_role(Atk::ROLE_HEADING);
  m_title.set_margin_top(16);
  m_body.get_style_context()->add_class("g-empty-body");
  m_body.set_justify(Gtk::JUSTIFY_CENTER);
  m_body.set_line_wrap(true);
  m_body.set_max_width_chars(52); // about 420 pixels of small text
  m_body.set_margin_top(8);
  pack_start(m_icon, Gtk::PACK_SHRINK);
  pack_start(m_title, Gtk::PACK_SHRINK);
  pack_start(m_body, Gtk::PACK_SHRINK);
  if (!options.primaryLabel.empty() && options.primaryAction) {
    m_primary = std::make_unique<GButton>(GButtonOptions{.label = options.primaryLabel,
                                                         .action = options.primaryAction});
    m_primary->set_margin_top(24);
    pack_start(*m_primary, Gtk::PACK_SHRINK);
  }
  if (!options.secondaryLabel.empty() && options.secondaryAction) {
    m_secondary = std::make_unique<GButton>(GButtonOptions{.label = options.secondaryLabel,
                                                           .action = options.secondaryAction,
                                                           .variant = GButtonVariant::ghost});
    m_secondary->set_margin_top(8);
    pack_start(*m_secondary, Gtk::PACK_SHRINK);
  }
  show_all();
}

} // namespace vesk::design
