#include "app/features/sessions/terminal_emulator.h"

namespace vesk {

TerminalEmulator::TerminalEmulator()
    : m_vte(VTE_TERMINAL(g_object_ref_sink(vte_terminal_new()))), m_reportedColumns(80),
      m_reportedRows(24) {
  vte_terminal_set_size(m_vte, 80, 24);
  vte_terminal_set_scrollback_lines(m_vte, kScrollbackLines);
  g_signal_connect(m_vte, "commit", G_CALLBACK(onCommit), this);
  // The grid follows the view's allocation and the font; either changes it.
  g_signal_connect_after(m_vte, "size-allocate", G_CALLBACK(onAllocated), this);
  g_signal_connect_after(m_vte, "char-size-changed", G_CALLBACK(onCharSizeChanged), this);
}

TerminalEmulator::~TerminalEmulator() {
  g_signal_handlers_disconnect_by_data(m_vte, this);
  if (GtkWidget* pane = gtk_widget_get_parent(widget())) {
    gtk_container_remove(GTK_CONTAINER(pane), widget()); // out of a pane still holding it
  }
  // VTE 0.70 disposes a terminal that never was in a window with a critical warning (it lets go
  // of the screen's settings it never took): a moment in a window that is never shown avoids it.
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), widget());
  gtk_container_remove(GTK_CONTAINER(window), widget());
  gtk_widget_destroy(window);
  g_object_unref(m_vte);
}

int TerminalEmulator::columns() const {
  return static_cast<int>(vte_terminal_get_column_count(m_vte));
}

int TerminalEmulator::rows() const { return static_cast<int>(vte_terminal_get_row_count(m_vte)); }

void TerminalEmulator::write(std::string_view text) {
  vte_terminal_feed(m_vte, text.data(), static_cast<gssize>(text.size()));
}

void TerminalEmulator::setOutput(std::function<void(std::string_view)> output) {
  m_output = std::move(output);
}

void TerminalEmulator::setResize(std::function<void(int, int, int, int)> resized) {
  m_resized = std::move(resized);
}

void TerminalEmulator::onCommit(VteTerminal*, const gchar* text, guint size, gpointer self) {
  auto* emulator = static_cast<TerminalEmulator*>(self);
  if (emulator->m_output) emulator->m_output(std::string_view(text, size));
}

void TerminalEmulator::onAllocated(GtkWidget*, GdkRectangle*, gpointer self) {
  static_cast<TerminalEmulator*>(self)->reportSize();
}

void TerminalEmulator::onCharSizeChanged(VteTerminal*, guint, guint, gpointer self) {
  static_cast<TerminalEmulator*>(self)->reportSize();
}

void TerminalEmulator::reportSize() {
  const int columns = this->columns();
  const int rows = this->rows();
  if (columns == m_reportedColumns && rows == m_reportedRows) return;
  m_reportedColumns = columns;
  m_reportedRows = rows;
  if (!m_resized) return;
  const auto width = static_cast<int>(vte_terminal_get_char_width(m_vte)) * columns;
  const auto height = static_cast<int>(vte_terminal_get_char_height(m_vte)) * rows;
  m_resized(columns, rows, width, height);
}

} // namespace vesk
