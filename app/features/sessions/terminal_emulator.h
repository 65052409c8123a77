#pragma once

#include <vte/vte.h>

#include <functional>
#include <string_view>

namespace vesk {

// One session's terminal emulator: the screen and scrollback the far side's output builds,
// shown by whichever pane holds it (it outlives panes: a hidden tab keeps its screen). What the
// emulator sends (keys, pastes, its replies to queries) and its size changes go to the session.
class TerminalEmulator {
public:
  static constexpr int kScrollbackLines = 10000;

  TerminalEmulator(); // 80 columns, 24 rows until a view gives it its real size
  ~TerminalEmulator();
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  VteTerminal* vte() const { return m_vte; }
  GtkWidget* widget() const { return GTK_WIDGET(m_vte); }
  int columns() const;
  int rows() const;

  // Shows text as if the far side sent it.
  void write(std::string_view text);
  // Receives what the emulator sends; none drops it.
  void setOutput(std::function<void(std::string_view)> output);
  // Receives the new grid (columns, rows) and its size in pixels whenever it changes.
  void setResize(std::function<void(int, int, int, int)> resized);

private:
  static void onCommit(VteTerminal*, const gchar* text, guint size, gpointer self);
  static void onAllocated(GtkWidget*, GdkRectangle*, gpointer self);
  static void onCharSizeChanged(VteTerminal*, guint, guint, gpointer self);
  void reportSize();

  VteTerminal* m_vte;
  std::function<void(std::string_view)> m_output;
  std::function<void(int, int, int, int)> m_resized;
  int m_reportedColumns;
  int m_reportedRows;
};

} // namespace vesk
