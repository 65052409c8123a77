#pragma once

#include "app/design/brightness.h"
#include "app/features/sessions/terminal_search.h"

#include <vte/vte.h>

#include <functional>
#include <vector>

namespace vesk {

// Paints every match of a find over the terminal's text (the current one in its own colour):
// the emulator itself shows only one match at a time. Lines are the emulator's row numbers.
class SearchHighlights {
public:
  SearchHighlights(VteTerminal* terminal, std::function<design::Brightness()> brightness);
  ~SearchHighlights();
  SearchHighlights(const SearchHighlights&) = delete;
  SearchHighlights& operator=(const SearchHighlights&) = delete;

  void show(std::vector<FindMatch> matches, int current);

private:
  static gboolean onDraw(GtkWidget*, cairo_t* cairo, gpointer self);
  void paint(cairo_t* cairo);

  VteTerminal* m_vte;
  std::function<design::Brightness()> m_brightness;
  std::vector<FindMatch> m_matches;
  int m_current = -1;
  gulong m_handler;
};

} // namespace vesk
