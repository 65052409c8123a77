/*
 * Provides the find bar's widgets and passes what the person does in them to the callbacks in
 * Actions; it does no searching itself. Typing calls search, while the buttons and keys call step,
 * toggleCase or close. The result comes back through showResult, which updates the counter, the
 * case button and the two step buttons.
 */
#include "app/features/sessions/terminal_find_bar.h"

#include "app/features/sessions/terminal_search.h"

#include <gdk/gdkkeysyms.h>

namespace vesk {

using namespace design;

TerminalFindBar::TerminalFindBar(Actions actions)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), m_actions(std::move(actions)),
      m_case({.icon = "format-text-bold-symbolic",
              .label = "Match case: off",
              .action = [this] { m_actions.toggleCase(); },
              .iconSize = 16}),
      m_previous({.icon = "go-up-symbolic",
                  .label = "Previous match",
                  .action = [this] { m_actions.step(-1); },
                  .iconSize = 16}),
      m_next({.icon = "go-down-symbolic",
              .label = "Next match",
              .action = [this] { m_actions.step(1); },
              .iconSize = 16}),
      m_close({.icon = "window-close-symbolic",
               .label = "Close find",
               .action = [this] { m_actions.close(); },
               .iconSize = 16}) {
  get_style_context()->add_class("vesk-find-bar");
  m_icon.set_from_icon_name("edit-find-symbolic", Gtk::ICON_SIZE_MENU);
  m_icon.set_margin_start(12);
  m_icon.get_style_context()->add_class("vesk-muted");
  m_field.set_placeholder_text("Find in scrollback");
  m_field.get_accessible()->set_name("Find in terminal");
  m_field.get_style_context()->add_class("vesk-find-field");
  m_field.set_has_frame(false);
  m_field.set_hexpand(true);
  m_field.set_width_chars(4); // the bar fits the narrowest pane of a split
  // Runs for changes made in code too, so setText with a different text also starts a search.
  m_field.signal_changed().connect([this] { m_actions.search(m_field.get_text()); });
  // The false connects ahead of the entry's own key handler, so Escape and Enter are taken before
  // the entry can act on them.
  m_field.signal_key_press_event().connect([this](GdkEventKey* event) { return onKey(event); },
                                           false);
  m_counter.get_style_context()->add_class("vesk-caption");
  // Keeps the show_all below from revealing the counter before there is a result to show.
  m_counter.set_no_show_all(true);
  pack_start(m_icon, Gtk::PACK_SHRINK);
  pack_start(m_field, Gtk::PACK_EXPAND_WIDGET);
  pack_start(m_counter, Gtk::PACK_SHRINK);
  pack_start(m_case, Gtk::PACK_SHRINK);
  pack_start(m_previous, Gtk::PACK_SHRINK);
  pack_start(m_next, Gtk::PACK_SHRINK);
  pack_start(m_close, Gtk::PACK_SHRINK);
  show_all();
}

void TerminalFindBar::setText(const std::string& text) { m_field.set_text(text); }

void TerminalFindBar::focusField() {
  m_field.grab_focus();
  // -1 stands for the end of the text: all of it is selected, so typing replaces the last query.
  m_field.select_region(0, -1);
}

void TerminalFindBar::showResult(std::size_t matches, int current, bool caseSensitive) {
  // Visibility follows the text and not the matches, so a query that finds nothing still shows its
  // counter.
  m_counter.set_visible(!m_field.get_text().empty());
  m_counter.set_text(findCounter(matches, current));
  m_case.tile().setSelected(caseSensitive);
  m_case.tile().setTooltip(caseSensitive ? "Match case: on" : "Match case: off");
  m_case.tile().setSemanticLabel(caseSensitive ? "Match case: on" : "Match case: off");
  m_previous.tile().setEnabledFlag(matches > 0);
  m_next.tile().setEnabledFlag(matches > 0);
}

bool TerminalFindBar::onKey(GdkEventKey* event) {
  // The mask drops lock keys such as Caps Lock, which would otherwise make the comparison with
  // Shift fail.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape) return m_actions.close(), true;
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    // Enter steps by -1, like the up button, and Shift+Enter by 1. Shift has to be the only
    // modifier: Ctrl+Shift+Enter steps by -1.
    m_actions.step(modifiers == GDK_SHIFT_MASK ? 1 : -1);
    return true;
  }
  // Other keys go on to the entry as ordinary typing.
  return false;
}

} // namespace vesk
