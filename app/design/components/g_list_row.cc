#include "app/design/components/g_list_row.h"

namespace vesk::design {

GListRow::GListRow(GListRowOptions options)
    : m_row(Gtk::ORIENTATION_HORIZONTAL, 12), m_texts(Gtk::ORIENTATION_VERTICAL, 0),
      m_title(options.title), m_subtitle(options.subtitle) {
  get_style_context()->add_class("g-row");
  get_style_context()->add_class("g-list-row");
  setSemanticLabel(options.semanticLabel.value_or(options.title));
  const int padding = options.dense ? 8 : 12;
  set_size_request(-1, options.dense ? 40 : 48);

  m_title.set_halign(Gtk::ALIGN_START);
  m_title.set_ellipsize(Pango::ELLIPSIZE_END);
  m_title.get_style_context()->add_class("g-row-title");
  m_subtitle.set_halign(Gtk::ALIGN_START);
  m_subtitle.set_ellipsize(Pango::ELLIPSIZE_END);
  m_subtitle.get_style_context()->add_class("g-row-subtitle");
  m_texts.set_valign(Gtk::ALIGN_CENTER);
  m_texts.pack_start(m_title, Gtk::PACK_SHRINK);
  if (!options.subtitle.empty()) m_texts.pack_start(m_subtitle, Gtk::PACK_SHRINK);

  m_row.set_margin_start(12);
  m_row.set_margin_end(12);
  m_row.set_margin_top(padding);
  m_row.set_margin_bottom(padding);
  if (options.leading) m_row.pack_start(*options.leading, Gtk::PACK_SHRINK);
  m_row.pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  if (options.trailing) m_row.pack_start(*options.trailing, Gtk::PACK_SHRINK);
  m_row.show_all();
  add(m_row);
  setAction(std::move(options.action));
}

} // namespace vesk::design
