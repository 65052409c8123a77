#pragma once

#include <vte/vte.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// What the emulator sends: what the person typed or pasted, or its own reply to a program's
// query (the cursor's place, the terminal's kind, a focus report), which only the program
// that asked may get.
enum class EmulatorOutput { typed, reply };

// The text of the buffer's rows, scrollback included, oldest first.
struct BufferRows {
  glong first = 0; // lines.front()'s place in the view's scroll range
  std::vector<std::string> lines;
};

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
  BufferRows bufferRows() const;
  // The text of the row the cursor is on.
  std::string cursorRowText() const;
  // Receives what the emulator sends; none drops it.
  void setOutput(std::function<void(std::string_view, EmulatorOutput)> output);
  // Receives the new grid (columns, rows) and its size in pixels whenever it changes.
  void setResize(std::function<void(int, int, int, int)> resized);

private:
  static void onCommit(VteTerminal*, const gchar* text, guint size, gpointer self);
  static void onAllocated(GtkWidget*, GdkRectangle*, gpointer self);
  static void onCharSizeChanged(VteTerminal*, guint, guint, gpointer self);
  void reportSize();
  // The emulator's own index of the row at the scroll range's 0: VTE numbers rows from the first
  // it ever held, but after the scrollback was erased (ESC [3J, which `clear` sends) its scroll
  // range starts at 0 again.
  glong scrollOrigin() const;

  VteTerminal* m_vte;
  std::function<void(std::string_view, EmulatorOutput)> m_output;
  std::function<void(int, int, int, int)> m_resized;
  int m_reportedColumns;
  int m_reportedRows;
};

} // namespace vesk
