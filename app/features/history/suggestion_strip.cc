/*
 * Shows a row of buttons that complete the line being typed in one session. A change of the line,
 * the history or the preferences leads to refresh, which asks the history for commands, and show
 * relabels the buttons from them. Asking may start loading the stored history; its arrival counts
 * as a history change and brings refresh round again. A click sends the rest of the command to the
 * session.
 */
#include "app/features/history/suggestion_strip.h"

#include "app/design/theme.h"

#include <glibmm/markup.h>
#include <gtkmm/label.h>

#include <cstdio>

namespace vesk {
namespace {

constexpr int kHeight = 44;

// "#rrggbb" of a colour, for Pango markup.
std::string markupColour(design::Argb colour) {
  // Seven characters and the terminating NUL. The mask drops the bits above the colour, so
  // 0xFF8090A0 gives "#8090a0".
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colour & 0xFFFFFF));
  return text;
}

} // namespace

SuggestionStrip::SuggestionStrip(SessionManager& sessions, CommandHistory& history,
                                 std::string id, TerminalPrefsController& prefs,
                                 std::function<design::Brightness()> brightness)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), m_sessions(sessions), m_history(history),
      m_id(std::move(id)), m_prefs(prefs), m_brightness(std::move(brightness)) {
  get_style_context()->add_class("vesk-suggestions");
  set_size_request(-1, kHeight);
  set_no_show_all(true); // shown only while there is something to suggest
  m_chips.set_valign(Gtk::ALIGN_CENTER);
  m_chips.set_margin_start(12);
  m_chips.set_margin_end(12);
  m_scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  m_scroller.add(m_chips);
  m_scroller.show_all();
  pack_start(m_scroller, Gtk::PACK_EXPAND_WIDGET);
  // The buttons are made once and reused. m_buttons owns them, and each click handler keeps its
  // own index, looked up in whatever m_shown holds at the click.
  for (std::size_t chip = 0; chip < CommandHistory::kMostSuggestions; ++chip) {
    auto button = std::make_unique<Gtk::Button>();
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_max_width_chars(48);
    label->set_single_line_mode(true);
    label->show();
    button->add(*label);
    button->set_focus_on_click(false); // the keyboard stays with the terminal
    button->set_no_show_all(true);
    button->get_style_context()->add_class("vesk-suggestion");
    button->signal_clicked().connect([this, chip] { pick(chip); });
    m_chips.pack_start(*button, Gtk::PACK_SHRINK);
    m_buttons.push_back(std::move(button));
  }
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
  atk_object_set_role(accessible, ATK_ROLE_PANEL);
  atk_object_set_name(accessible, "Suggestions from history");
  if (const auto* line = m_sessions.lineOf(m_id)) {
    m_lineWatch = line->subscribe([this](const std::optional<std::string>&) { refresh(); });
  }
  m_historyWatch = m_history.changes().subscribe([this](int) { refresh(); });
  m_prefsWatch = m_prefs.prefs().subscribe([this](const TerminalPrefs&) { refresh(); });
}

void SuggestionStrip::refresh() {
  const auto* line = m_sessions.lineOf(m_id);
  const SessionState* session = m_sessions.byId(m_id);
  if (!line || !line->value() || !session || !m_prefs.current().suggestions) {
    show("", {});
    return;
  }
  const std::string& typed = *line->value();
  const std::string host = session->hostId.value_or(std::string(CommandHistory::kLocalHost));
  show(typed, m_history.suggest(host, typed));
}

void SuggestionStrip::show(const std::string& typed, std::vector<std::string> commands) {
  // The same commands still need new labels when typed changes, since the muted part and the rest
  // that pick sends depend on it: going from "gi" to "git" keeps "git status" but moves the split.
  if (commands == m_shown && (commands.empty() || typed == m_typed)) return;
  m_typed = typed;
  m_shown = std::move(commands);
  const std::string muted = markupColour(design::colorsFor(m_brightness()).textMuted);
  for (std::size_t chip = 0; chip < m_buttons.size(); ++chip) {
    Gtk::Button& button = *m_buttons[chip];
    if (chip >= m_shown.size()) {
      button.hide();
      continue;
    }
    const std::string& command = m_shown[chip];
    auto* label = static_cast<Gtk::Label*>(button.get_child());
    // suggest returns only commands that start with typed and are longer, so substr stays in
    // range: "git s" and "git status" leave "tatus". Both parts are escaped because a command may
    // hold < or &.
    label->set_markup("<span foreground=\"" + muted + "\">" + Glib::Markup::escape_text(typed) +
                      "</span>" + Glib::Markup::escape_text(command.substr(typed.size())));
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(button.gobj())),
                        ("Complete: " + command).c_str());
    button.show();
  }
  set_visible(!m_shown.empty());
}

void SuggestionStrip::pick(std::size_t chip) {
  if (chip >= m_shown.size()) return;
  // What follows the typed part goes to the session as if typed (the host echoes it and the
  // line follows), after the click is handled: the line's change rebuilds the chips.
  SessionManager& sessions = m_sessions;
  // The id and the rest are copied, as m_shown may change before this runs, and the strip itself
  // is not captured, so it need not exist by then. No Enter is appended: the person still sends
  // the line.
  sessions.soon([&sessions, id = m_id, rest = m_shown[chip].substr(m_typed.size())] {
    sessions.input(id, rest);
  });
}

} // namespace vesk
