#include "app/design/components/g_list_row.h"

namespace vesk::design {

GListRow::GListRow(GListRowOptions options)
    : m_row(Gtk::ORIENTATION_HORIZONTAL, 12) {
  get_style_context()->add_class("g-row");
  get_style_context()->add_class("g-list-row");
  setSemanticLabel(options.semanticLabel.value_or(options.title));
  const int padding = options.dense ? 8 : 12;
  set_size_request(-1, options.dense ? 40 : 48);

  m_texts.setTitle(options.title);
  m_texts.setSubtitle(options.subtitle);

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
