#include "app/design/components/g_banner.h"

namespace vesk::design {

GBanner::GBanner(GBannerOptions options)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), m_texts(Gtk::ORIENTATION_VERTICAL, 2),
      m_title(options.title), m_message(options.message) {
  get_style_context()->add_class("g-banner");
  get_style_context()->add_class(toneClass(options.tone));
  get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
  get_accessible()->set_name(options.title.empty() ? options.message
                                                   : options.title + ". " + options.message);
  m_icon.set_from_icon_name(toneIcon(options.tone), Gtk::ICON_SIZE_BUTTON);
  m_icon.set_pixel_size(18);
  m_icon.set_valign(Gtk::ALIGN_START);
  pack_start(m_icon, Gtk::PACK_SHRINK);
  m_title.set_xalign(0.0);
  m_title.set_line_wrap(true);
  m_title.get_style_context()->add_class("g-banner-title");
  m_message.set_xalign(0.0);
  m_message.set_line_wrap(true);
  if (!options.title.empty()) m_texts.pack_start(m_title, Gtk::PACK_SHRINK);
  m_texts.pack_start(m_message, Gtk::PACK_SHRINK);
  if (options.action) {
    options.action->set_margin_top(8);
    options.action->set_halign(Gtk::ALIGN_START);
    m_texts.pack_start(*options.action, Gtk::PACK_SHRINK);
  }
  pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  if (options.onDismiss) {
    m_dismiss = std::make_unique<GIconButton>(GIconButtonOptions{
        .icon = "window-close-symbolic",
        .label = "Dismiss this message",
        .action = std::move(options.onDismiss),
        .iconSize = 16});
    m_dismiss->set_valign(Gtk::ALIGN_START);
    pack_end(*m_dismiss, Gtk::PACK_SHRINK);
  }
  show_all();
}

void GBanner::setMessage(const std::string& message) {
  m_message.set_text(message);
  get_accessible()->set_name(message);
}

} // namespace vesk::design
