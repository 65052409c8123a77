#include "app/features/sessions/terminal_pane.h"

#include "app/design/menu.h"
#include "app/features/sessions/terminal_look.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

namespace vesk {
namespace {

constexpr double kDefaultFontSize = 14.0;

enum class MenuChoice { copy, paste, all, find, clear, right, down, duplicate };

} // namespace

TerminalPane::TerminalPane(SessionManager& sessions, const SessionState& session,
                           TerminalPrefsController& prefs,
                           std::function<design::Brightness()> brightness,
                           TerminalPaneOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_sessions(sessions), m_id(session.id),
      m_terminal(session.terminal), m_prefs(prefs), m_brightness(std::move(brightness)),
      m_options(std::move(options)), m_findBar({.search = [this](const std::string&) { search(); },
                                                .toggleCase =
                                                    [this] {
                                                      m_caseSensitive = !m_caseSensitive;
                                                      search();
                                                    },
                                                .step = [this](int direction) { step(direction); },
                                                .close = [this] { closeFind(); }}),
      m_highlights(m_terminal->vte(), m_brightness) {
  // A narrow pane cuts the bar rather than widening the window.
  m_findRow.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  m_findRow.set_propagate_natural_height(true);
  m_findRow.add(m_findBar);
  m_findBar.show();
  pack_start(m_findRow, Gtk::PACK_SHRINK);
  m_findRow.set_no_show_all(true);
  m_findRow.hide();
  GtkWidget* view = m_terminal->widget();
  // The emulator belongs to the session: it comes here from wherever it was shown.
  if (GtkWidget* previous = gtk_widget_get_parent(view)) {
    gtk_container_remove(GTK_CONTAINER(previous), view);
  }
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_box_pack_start(GTK_BOX(gobj()), view, TRUE, TRUE, 0);
  gtk_widget_show(view);
  if (CommandHistory* history = m_sessions.history(); history && !m_options.readOnly) {
    m_suggestions = std::make_unique<SuggestionStrip>(m_sessions, *history, m_id, m_prefs,
                                                      m_brightness);
    pack_start(*m_suggestions, Gtk::PACK_SHRINK);
  }
  VteTerminal* vte = m_terminal->vte();
  vte_terminal_set_cursor_shape(vte, VTE_CURSOR_SHAPE_BLOCK);
  vte_terminal_set_mouse_autohide(vte, TRUE);
  vte_terminal_set_input_enabled(vte, !m_options.readOnly);
  gtk_widget_set_can_focus(view, !m_options.readOnly);
  m_handlers.push_back(g_signal_connect_swapped(
      view, "key-press-event", G_CALLBACK(+[](TerminalPane* pane, GdkEventKey* event) {
        return static_cast<gboolean>(pane->onKey(event));
      }),
      this));
  m_handlers.push_back(g_signal_connect_swapped(
      view, "button-press-event", G_CALLBACK(+[](TerminalPane* pane, GdkEventButton* event) {
        return static_cast<gboolean>(pane->onButton(event));
      }),
      this));
  m_handlers.push_back(g_signal_connect_swapped(
      view, "selection-changed", G_CALLBACK(+[](TerminalPane* pane) { pane->selectionChanged(); }),
      this));
  m_handlers.push_back(g_signal_connect_swapped(
      view, "contents-changed", G_CALLBACK(+[](TerminalPane* pane) { pane->m_rowsStale = true; }),
      this));
  // Lines wrap again at a new width: the matches move with them.
  m_handlers.push_back(g_signal_connect_swapped(
      view, "size-allocate",
      G_CALLBACK(+[](TerminalPane* pane) { pane->searchAgainIfRewrapped(); }), this));
  m_handlers.push_back(g_signal_connect_swapped(
      view, "style-updated", G_CALLBACK(+[](TerminalPane* pane) { pane->applyLook(); }), this));
  m_prefsWatch = m_prefs.prefs().subscribe([this](const TerminalPrefs&) { applyLook(); });
}

TerminalPane::~TerminalPane() {
  GtkWidget* view = m_terminal->widget();
  for (gulong handler : m_handlers) g_signal_handler_disconnect(view, handler);
  // The emulator stays with its session (a hidden tab keeps its screen); it only leaves here.
  vte_terminal_set_input_enabled(m_terminal->vte(), TRUE);
  gtk_widget_set_can_focus(view, TRUE);
  gtk_container_remove(GTK_CONTAINER(gobj()), view);
}

void TerminalPane::on_map() {
  Gtk::Box::on_map();
  if (m_options.focused && !m_options.readOnly) gtk_widget_grab_focus(m_terminal->widget());
}

void TerminalPane::setFocused(bool focused) {
  const bool gained = focused && !m_options.focused;
  m_options.focused = focused;
  // A pane of a tab that is not shown waits until it is (on_map): the keyboard never goes to a
  // terminal out of sight.
  if (gained && !m_options.readOnly && get_mapped()) gtk_widget_grab_focus(m_terminal->widget());
}

void TerminalPane::applyLook() {
  applyTerminalLook(m_terminal->vte(), m_prefs.current(), m_brightness());
}

bool TerminalPane::onKey(GdkEventKey* event) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool control = modifiers == GDK_CONTROL_MASK;
  const bool controlShift = modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (controlShift && key == GDK_KEY_c) return copy(), true;
  if ((controlShift && key == GDK_KEY_v) ||
      (modifiers == GDK_SHIFT_MASK && event->keyval == GDK_KEY_Insert)) {
    return paste(), true;
  }
  if (controlShift && key == GDK_KEY_a) return selectAll(), true;
  if (controlShift && key == GDK_KEY_f) return openFind(), true;
  if (control && (key == GDK_KEY_equal || key == GDK_KEY_plus || key == GDK_KEY_KP_Add)) {
    return m_prefs.keep(m_prefs.zoom(1)), true;
  }
  if (control && (key == GDK_KEY_minus || key == GDK_KEY_KP_Subtract)) {
    return m_prefs.keep(m_prefs.zoom(-1)), true;
  }
  if (control && (key == GDK_KEY_0 || key == GDK_KEY_KP_0)) {
    m_prefs.keep(m_prefs.update(
        [](const TerminalPrefs& prefs) { return prefs.copyWith({.fontSize = kDefaultFontSize}); }));
    return true;
  }
  return false; // everything else is the emulator's
}

bool TerminalPane::onButton(GdkEventButton* event) {
  if (m_options.readOnly) return true; // the last screen of a lost session only shows
  if (event->type != GDK_BUTTON_PRESS) return false;
  if (m_options.focus) m_options.focus();
  if (event->button != GDK_BUTTON_SECONDARY) return false;
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(m_terminal->widget(), GTK_WIDGET(get_toplevel()->gobj()),
                                   static_cast<int>(event->x), static_cast<int>(event->y), &x, &y);
  m_work.spawn(menu({x, y}));
  return true;
}

Task<void> TerminalPane::menu(std::pair<int, int> at) {
  using Item = design::GMenuItem<MenuChoice>;
  const bool selected = vte_terminal_get_has_selection(m_terminal->vte());
  std::vector<Item> entries{
      Item{.value = MenuChoice::copy, .label = "Copy", .hint = "Ctrl+Shift+C", .enabled = selected},
      Item{.value = MenuChoice::paste, .label = "Paste", .hint = "Ctrl+Shift+V"},
      Item{.value = MenuChoice::all, .label = "Select all", .hint = "Ctrl+Shift+A"},
      Item{},
      Item{.value = MenuChoice::find, .label = "Find", .hint = "Ctrl+Shift+F"},
      Item{.value = MenuChoice::clear, .label = "Clear scrollback"},
  };
  if (m_options.actions) {
    entries.push_back(Item{});
    entries.push_back(Item{.value = MenuChoice::right, .label = "Split right"});
    entries.push_back(Item{.value = MenuChoice::down, .label = "Split down"});
    entries.push_back(Item{.value = MenuChoice::duplicate, .label = "Duplicate in a new tab"});
  }
  const std::optional<MenuChoice> chosen =
      co_await design::showGMenu<MenuChoice>(*this, at, std::move(entries));
  if (!chosen) co_return;
  switch (*chosen) {
  case MenuChoice::copy: copy(); break;
  case MenuChoice::paste: paste(); break;
  case MenuChoice::all: selectAll(); break;
  case MenuChoice::find: openFind(); break;
  case MenuChoice::clear: clearScrollback(); break;
  case MenuChoice::right: m_options.actions(TerminalAction::splitRight); break;
  case MenuChoice::down: m_options.actions(TerminalAction::splitDown); break;
  case MenuChoice::duplicate: m_options.actions(TerminalAction::duplicate); break;
  }
}

void TerminalPane::copy() {
  VteTerminal* vte = m_terminal->vte();
  if (!vte_terminal_get_has_selection(vte)) return;
  if (m_allSelected) {
    copyAll();
  } else {
    vte_terminal_copy_clipboard_format(vte, VTE_FORMAT_TEXT);
  }
  vte_terminal_unselect_all(vte);
}

void TerminalPane::copyAll() {
  std::vector<std::string> lines = m_terminal->bufferRows().lines;
  while (!lines.empty() && lines.back().empty()) lines.pop_back(); // the screen's unused rows
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  if (!text.empty()) text.pop_back();
  gtk_clipboard_set_text(gtk_widget_get_clipboard(m_terminal->widget(), GDK_SELECTION_CLIPBOARD),
                         text.data(), static_cast<gint>(text.size()));
}

void TerminalPane::paste() {
  GtkClipboard* clipboard = gtk_widget_get_clipboard(m_terminal->widget(), GDK_SELECTION_CLIPBOARD);
  // The pane may go before the clipboard answers: the answer finds it through a weak handle.
  auto alive = std::make_unique<std::weak_ptr<TerminalEmulator>>(m_terminal);
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        const std::unique_ptr<std::weak_ptr<TerminalEmulator>> handle(
            static_cast<std::weak_ptr<TerminalEmulator>*>(data));
        const std::shared_ptr<TerminalEmulator> terminal = handle->lock();
        if (!terminal || !text || !*text) return;
        vte_terminal_paste_text(terminal->vte(), text);
        gtk_widget_grab_focus(terminal->widget());
      },
      alive.release());
}

void TerminalPane::selectAll() {
  // The emulator selects only its screen: copying takes the scrollback above it too.
  VteTerminal* vte = m_terminal->vte();
  m_selectingAll = true;
  vte_terminal_select_all(vte);
  m_selectingAll = false;
  m_allSelected = vte_terminal_get_has_selection(vte);
  if (m_allSelected && m_prefs.current().copyOnSelect) copyAll();
}

void TerminalPane::clearScrollback() {
  // The screen is erased first: erasing it moves its lines into the scrollback, which is then
  // erased, and the cursor goes home.
  // It goes after the output that waits for the emulator, which was written before the clear.
  m_sessions.showAfterOutput(m_id, "\x1b[2J\x1b[3J\x1b[H");
  m_sessions.input(m_id, "\x0c"); // the shell redraws its prompt
  m_matches.clear();
  m_current = -1;
  paint(); // no highlights stay over the cleared rows
}

void TerminalPane::selectionChanged() {
  if (m_selectingAll) return; // selectAll copies for itself
  m_allSelected = false;
  VteTerminal* vte = m_terminal->vte();
  if (m_prefs.current().copyOnSelect && vte_terminal_get_has_selection(vte)) {
    vte_terminal_copy_clipboard_format(vte, VTE_FORMAT_TEXT);
  }
}

void TerminalPane::openFind() {
  // A one-line selection is what is looked for.
  if (gchar* selected = vte_terminal_get_text_selected(m_terminal->vte(), VTE_FORMAT_TEXT)) {
    const std::string text = selected;
    g_free(selected);
    // A new text searches by itself (the field reports the change).
    if (!text.empty() && text.find('\n') == std::string::npos && text != m_findBar.text()) {
      m_findBar.setText(text);
      m_findRow.show();
      m_findBar.focusField();
      return;
    }
  }
  m_findRow.show();
  m_findBar.focusField();
  search();
}

void TerminalPane::closeFind() {
  m_matches.clear();
  m_current = -1;
  m_highlights.show({}, -1);
  m_findRow.hide();
  gtk_widget_grab_focus(m_terminal->widget());
}

void TerminalPane::searchAgainIfRewrapped() {
  const glong columns = vte_terminal_get_column_count(m_terminal->vte());
  if (columns == m_searchedColumns || !m_findRow.get_visible()) return;
  m_rowsStale = true;
  search();
}

// Every row of the buffer, scrollback included, searched from the oldest.
void TerminalPane::search() {
  m_searchedColumns = vte_terminal_get_column_count(m_terminal->vte());
  m_matches.clear();
  const std::string text = m_findBar.text();
  if (!text.empty()) {
    readRows();
    m_matches = findMatches(m_rows.lines, text, m_caseSensitive);
    for (FindMatch& match : m_matches) match.line += static_cast<std::size_t>(m_rows.first);
  }
  m_current = static_cast<int>(m_matches.size()) - 1; // the bottom-most
  paint();
}

// The buffer's rows, read again only after its contents changed (typing in the find field
// searches the same rows over and over).
void TerminalPane::readRows() {
  if (!m_rowsStale) return;
  m_rows = m_terminal->bufferRows();
  m_rowsStale = false;
}

void TerminalPane::step(int direction) {
  if (m_matches.empty()) return;
  const int count = static_cast<int>(m_matches.size());
  m_current = ((m_current + direction) % count + count) % count;
  paint();
}

void TerminalPane::paint() {
  m_highlights.show(m_matches, m_current);
  m_findBar.showResult(m_matches.size(), m_current, m_caseSensitive);
  if (m_current >= 0) reveal(m_matches[static_cast<std::size_t>(m_current)].line);
}

// Scrolls so that the row sits in the middle of the view, as far as the buffer allows.
void TerminalPane::reveal(std::size_t row) {
  GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_terminal->vte()));
  const double page = gtk_adjustment_get_page_size(scroll);
  const double wanted = static_cast<double>(row) - page / 2;
  gtk_adjustment_set_value(scroll, std::clamp(wanted, gtk_adjustment_get_lower(scroll),
                                              gtk_adjustment_get_upper(scroll) - page));
}

} // namespace vesk
