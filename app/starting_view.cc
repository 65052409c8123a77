/*
 * Builds the waiting screen, a progress ring above a label.
 */
#include "app/starting_view.h"

namespace vesk {

StartingView::StartingView()
    : m_column(Gtk::ORIENTATION_VERTICAL, 16), m_progress(24, 2.0), m_label("Opening Vesk") {
  get_style_context()->add_class("vesk-starting");
  m_progress.get_style_context()->add_class("progress");
  m_column.set_halign(Gtk::ALIGN_CENTER);
  m_column.set_valign(Gtk::ALIGN_CENTER);
  m_column.pack_start(m_progress, Gtk::PACK_SHRINK);
  m_column.pack_start(m_label, Gtk::PACK_SHRINK);
  // The column is given the whole area, and its centre alignment keeps it from being stretched.
  pack_start(m_column, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

} // namespace vesk
