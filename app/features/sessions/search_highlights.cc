/*
 * Draws translucent rectangles over matches in a VTE terminal, from a draw handler that runs after
 * the terminal's own. show stores the matches and asks for a redraw, and paint later turns their
 * rows and columns into pixels using the current scroll position.
 */
#include "app/features/sessions/search_highlights.h"

#include "app/design/cairo_colour.h"
#include "app/design/theme.h"

namespace vesk {
namespace {

constexpr double kOpacity = 0.75; // the text stays readable through the mark

} // namespace

SearchHighlights::SearchHighlights(VteTerminal* terminal,
                                   std::function<design::Brightness()> brightness)
    : m_vte(terminal), m_brightness(std::move(brightness)),
      m_handler(g_signal_connect_after(terminal, "draw", G_CALLBACK(onDraw), this)) {}

// The handler holds a bare pointer to this object, so it must go first. The terminal must still be
// alive here; the redraw removes the marks left on it.
SearchHighlights::~SearchHighlights() {
  g_signal_handler_disconnect(m_vte, m_handler);
  gtk_widget_queue_draw(GTK_WIDGET(m_vte));
}

// Replaces the whole set, so an empty list clears the marks. An index that fits no match, such as
// -1, leaves none drawn as current.
void SearchHighlights::show(std::vector<FindMatch> matches, int current) {
  m_matches = std::move(matches);
  m_current = current;
  gtk_widget_queue_draw(GTK_WIDGET(m_vte));
}

gboolean SearchHighlights::onDraw(GtkWidget*, cairo_t* cairo, gpointer self) {
  static_cast<SearchHighlights*>(self)->paint(cairo);
  // FALSE lets the remaining draw handlers run.
  return FALSE;
}

void SearchHighlights::paint(cairo_t* cairo) {
  if (m_matches.empty()) return;
  GtkWidget* widget = GTK_WIDGET(m_vte);
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GtkBorder padding;
  gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
  GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_vte));
  const double top = gtk_adjustment_get_value(scroll);
  const double rows = gtk_adjustment_get_page_size(scroll);
  const double width = static_cast<double>(vte_terminal_get_char_width(m_vte));
  const double height = static_cast<double>(vte_terminal_get_char_height(m_vte));
  const design::VeskColors& colours = design::colorsFor(m_brightness());
  for (std::size_t i = 0; i < m_matches.size(); ++i) {
    const FindMatch& match = m_matches[i];
    const double row = static_cast<double>(match.line) - top;
    if (row < 0 || row >= rows) continue;
    design::setSourceColour(
        cairo, static_cast<int>(i) == m_current ? colours.accentMuted : colours.warningMuted,
        kOpacity);
    // The end column is exclusive: columns 5 to 9 with cells 8 pixels wide start 40 pixels after
    // the padding and span 32.
    cairo_rectangle(cairo, padding.left + static_cast<double>(match.start) * width,
                    padding.top + row * height,
                    static_cast<double>(match.end - match.start) * width, height);
    cairo_fill(cairo);
  }
}

} // namespace vesk
