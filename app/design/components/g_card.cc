#include "app/design/components/g_card.h"

#include "app/design/theme.h"

namespace vesk::design {

GCard::GCard(Gtk::Widget& content, std::optional<int> padding, std::optional<Argb> fill)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), m_content(content), m_padding(padding) {
  get_style_context()->add_class("g-card");
  content.property_margin() = padding.value_or(24);
  pack_start(content, Gtk::PACK_EXPAND_WIDGET);
  if (fill) {
    m_fill = Gtk::CssProvider::create();
    m_fill->load_from_data(".g-card { background-color: " + cssColor(*fill) + "; }");
    get_style_context()->add_provider(m_fill, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  show_all();
}

void GCard::on_size_allocate(Gtk::Allocation& allocation) {
  if (!m_padding) {
    const int padding = isCompact(get_toplevel()->get_allocated_width()) ? 16 : 24;
    if (m_content.property_margin() != padding) {
      m_content.property_margin() = padding; // takes effect with the next layout
    }
  }
  Gtk::Box::on_size_allocate(allocation);
}

} // namespace vesk::design
