#include "app/starting_view.h"

#include "app/design/theme.h"

namespace vesk {

StartingView::StartingView(const design::VeskColors& colors)
    : m_style(Gtk::CssProvider::create()), m_column(Gtk::ORIENTATION_VERTICAL, 16),
      m_progress(24, 2.0), m_label("Opening Vesk") {
  m_style->load_from_data(".vesk-starting { background-color: " +
                          design::cssColor(colors.background) +
                          "; }\n"
                          ".vesk-starting .progress { color: " +
                          design::cssColor(colors.accent) +
                          "; }\n"
                          ".vesk-starting label { color: " +
                          design::cssColor(colors.textMuted) +
                          "; " + design::cssFont(design::type::small) + " }\n");
  get_style_context()->add_class("vesk-starting");
  get_style_context()->add_provider(m_style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  m_label.get_style_context()->add_provider(m_style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  m_progress.get_style_context()->add_class("progress");
  m_progress.get_style_context()->add_provider(m_style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  m_column.set_halign(Gtk::ALIGN_CENTER);
  m_column.set_valign(Gtk::ALIGN_CENTER);
  m_column.pack_start(m_progress, Gtk::PACK_SHRINK);
  m_column.pack_start(m_label, Gtk::PACK_SHRINK);
  pack_start(m_column, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

} // namespace vesk
