#include "app/features/sessions/terminal_emulator.h"

namespace vesk {
namespace {

// Whether bytes have the shape of what the emulator answers by itself: a control sequence
// ending in R (cursor position), n (status), c (device attributes), y (mode) or t (window
// size), a device control or operating system string (colours, version), or a focus report.
// No key sends these but the function keys with modifiers, such as Shift+F3 (ESC [ 1 ; 2 R).
bool looksLikeReply(std::string_view bytes) {
  if (bytes == "\x1b[I" || bytes == "\x1b[O") return true;
  if (bytes.size() < 3 || bytes[0] != '\x1b') return false;
  if (bytes[1] == '[')
    return std::string_view("Rncyt").find(bytes.back()) != std::string_view::npos;
  if (bytes[1] == 'P' || bytes[1] == ']') return bytes.ends_with("\x1b\\") || bytes.back() == '\a';
  return false;
}

bool handlingKeyPress() {
  GdkEvent* event = gtk_get_current_event();
  const bool key = event && event->type == GDK_KEY_PRESS;
  if (event) gdk_event_free(event);
  return key;
}

} // namespace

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

BufferRows TerminalEmulator::bufferRows() const {
  GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_vte));
  BufferRows rows{.first = static_cast<glong>(gtk_adjustment_get_lower(scroll))};
  const auto last = static_cast<glong>(gtk_adjustment_get_upper(scroll));
  const glong columns = vte_terminal_get_column_count(m_vte);
  const glong origin = scrollOrigin();
  for (glong row = rows.first; row < last; ++row) {
    gchar* line = vte_terminal_get_text_range(m_vte, origin + row, 0, origin + row, columns - 1,
                                              nullptr, nullptr, nullptr);
    std::string content = line ? line : "";
    g_free(line);
    while (!content.empty() && content.back() == '\n') content.pop_back();
    rows.lines.push_back(std::move(content));
  }
  return rows;
}

std::string TerminalEmulator::cursorRowText() const {
  glong column = 0;
  glong row = 0;
  vte_terminal_get_cursor_position(m_vte, &column, &row);
  gchar* text = vte_terminal_get_text_range(m_vte, row, 0, row,
                                            vte_terminal_get_column_count(m_vte) - 1, nullptr,
                                            nullptr, nullptr);
  std::string content = text ? text : "";
  g_free(text);
  return content;
}

// The cells' attributes are VTE 0.70's one way to tell the row of a shown cell; it marks the way
// as going.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
glong TerminalEmulator::scrollOrigin() const {
  GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_vte));
  GArray* cells = g_array_new(FALSE, FALSE, sizeof(VteCharAttributes));
  const guint quiet = g_log_set_handler(
      "VTE", G_LOG_LEVEL_WARNING, +[](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
      nullptr);
  gchar* shown = vte_terminal_get_text(m_vte, nullptr, nullptr, cells);
  g_log_remove_handler("VTE", quiet);
  const glong origin = cells->len > 0 ? g_array_index(cells, VteCharAttributes, 0).row -
                                            static_cast<glong>(gtk_adjustment_get_value(scroll))
                                      : 0;
  g_free(shown);
  g_array_free(cells, TRUE);
  return origin;
}
#pragma GCC diagnostic pop

void TerminalEmulator::setOutput(std::function<void(std::string_view, EmulatorOutput)> output) {
  m_output = std::move(output);
}

void TerminalEmulator::setResize(std::function<void(int, int, int, int)> resized) {
  m_resized = std::move(resized);
}

void TerminalEmulator::onCommit(VteTerminal*, const gchar* text, guint size, gpointer self) {
  auto* emulator = static_cast<TerminalEmulator*>(self);
  if (!emulator->m_output) return;
  const std::string_view bytes(text, size);
  // A key's sequence comes while its event is handled (an input method may send typed text
  // later, but never in a reply's shape).
  const bool reply = looksLikeReply(bytes) && !handlingKeyPress();
  emulator->m_output(bytes, reply ? EmulatorOutput::reply : EmulatorOutput::typed);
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
