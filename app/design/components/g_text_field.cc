/*
 * Keeps a field's text in m_text, or in m_secret for a secret field, and shows it through a
 * one-line entry or a text view. Typing runs from the widget's changed signal into the stored text
 * and on to changed(), which tells the owner. setText and setRevealed go the other way, through
 * useInput, which fills the fitting widget while m_syncing keeps its signals from counting as
 * typing. The border classes, the message line and the caption are worked out again from the
 * stored state after each change that affects them.
 */
#include "app/design/components/g_text_field.h"

#include "app/core/secret_buffer.h"

#include <glib.h>
#include <sodium.h>

#include <cstring>

namespace vesk::design {
namespace {

constexpr char kHiddenCharacter[] = "\u2022"; // •

void setClass(Gtk::Widget& widget, const char* name, bool on) {
  if (on) {
    widget.get_style_context()->add_class(name);
  } else {
    widget.get_style_context()->remove_class(name);
  }
}

// A text view's whole text, copied into wiped memory; the copy GTK hands out is wiped as well.
SecretText secretOf(GtkTextBuffer* buffer) {
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  SecretText secret(text);
  // A plain memset just before g_free could be dropped by the optimiser; sodium_memzero is not.
  sodium_memzero(text, std::strlen(text));
  g_free(text);
  return secret;
}

} // namespace

RevealToggle::RevealToggle(std::function<void()> toggle)
    : GIconTile(GIconButtonOptions{.icon = "view-reveal-symbolic",
                                   .label = "Show",
                                   .action = std::move(toggle),
                                   .iconSize = 18}) {
  get_accessible()->set_role(Atk::ROLE_TOGGLE_BUTTON);
  setRevealed(false);
}

void RevealToggle::setRevealed(bool revealed) {
  // The image is looked up as the tile's child. With another kind of child the icon stays, while
  // the tooltip, label and checked state still follow.
  if (auto* icon = dynamic_cast<Gtk::Image*>(get_child())) {
    icon->set_from_icon_name(revealed ? "view-conceal-symbolic" : "view-reveal-symbolic",
                             Gtk::ICON_SIZE_BUTTON);
  }
  setTooltip(std::string(revealed ? "Hide" : "Show"));
  setSemanticLabel(revealed ? "Hide the value" : "Show the value");
  setAccessibleState(ATK_STATE_CHECKED, revealed);
}

std::string digitsOnly(const std::string& text) {
  std::string digits;
  for (char c : text) {
    // Compares single bytes, so every byte of a multi-byte UTF-8 character is dropped: "+49 (30)"
    // gives "4930", and a text without ASCII digits gives an empty string.
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// m_options is declared before the other members, so their initialisers read the options already
// moved in, not the emptied parameter. A secret field starts with m_text empty whatever
// options.text holds, which keeps text() empty for it.
GTextField::GTextField(GTextFieldOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), m_options(std::move(options)),
      m_text(m_options.secret ? std::string() : m_options.text),
      m_secret(m_options.secretText), m_label(m_options.label), m_box(Gtk::ORIENTATION_HORIZONTAL, 8),
      m_reveal([this] { setRevealed(!m_revealed); }), m_messageRow(Gtk::ORIENTATION_HORIZONTAL, 4) {
  get_style_context()->add_class("g-text-field");
  m_label.set_halign(Gtk::ALIGN_START);
  m_label.get_style_context()->add_class("g-field-label");
  m_label.set_mnemonic_widget(m_entry);
  // Assistive technology names the input by its label, whichever of the two takes the typing.
  m_entry.get_accessible()->set_name(m_options.label);
  m_textView.get_accessible()->set_name(m_options.label);
  pack_start(m_label, Gtk::PACK_SHRINK);

  m_box.get_style_context()->add_class("g-field-box");
  m_box.set_size_request(-1, 40);
  if (!m_options.leadingIcon.empty()) {
    m_leading.set_from_icon_name(m_options.leadingIcon, Gtk::ICON_SIZE_BUTTON);
    m_leading.set_pixel_size(18);
    m_leading.get_style_context()->add_class("vesk-muted");
    m_box.pack_start(m_leading, Gtk::PACK_SHRINK);
  }
  m_entry.set_has_frame(false);
  m_entry.set_hexpand(true);
  // Narrow fields side by side (a port next to its host) share the width they are given; an
  // entry's own minimum (150 pixels) would push a compact form wider than the window.
  m_entry.set_width_chars(4);
  m_entry.set_placeholder_text(m_options.hint);
  // Without this, a paste of several lines would be cut at its first line break; a key pasted into
  // the hidden one-line entry must arrive whole.
  m_entry.property_truncate_multiline() = false;
  m_textView.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  m_textView.set_hexpand(true);
  // Tab moves the focus on, as in the one-line entry, instead of typing a tab.
  m_textView.set_accepts_tab(false);
  m_box.pack_start(m_entry, Gtk::PACK_EXPAND_WIDGET);
  m_box.pack_start(m_textView, Gtk::PACK_EXPAND_WIDGET);
  if (m_options.secret) {
    m_revealTarget.setControl(m_reveal);
    m_box.pack_start(m_revealTarget, Gtk::PACK_SHRINK);
  }
  if (m_options.trailing) m_box.pack_start(*m_options.trailing, Gtk::PACK_SHRINK);
  pack_start(m_box, Gtk::PACK_SHRINK);

  m_errorIcon.set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_MENU);
  m_errorIcon.set_pixel_size(14);
  m_message.set_halign(Gtk::ALIGN_START);
  m_message.set_xalign(0.0);
  m_message.set_line_wrap(true);
  m_messageRow.pack_start(m_errorIcon, Gtk::PACK_SHRINK);
  m_messageRow.pack_start(m_message, Gtk::PACK_EXPAND_WIDGET);
  m_messageRow.get_style_context()->add_class("g-field-message");
  pack_start(m_messageRow, Gtk::PACK_SHRINK);
  m_caption.set_halign(Gtk::ALIGN_START);
  m_caption.get_style_context()->add_class("g-field-caption");
  pack_start(m_caption, Gtk::PACK_SHRINK);

  // Both handlers return false so that the event goes on to the other handlers.
  const auto focusIn = [this](GdkEventFocus*) {
    m_focused = true;
    updateLook();
    return false;
  };
  const auto focusOut = [this](GdkEventFocus*) {
    m_focused = false;
    updateLook();
    return false;
  };
  m_connections.emplace_back(m_entry.signal_focus_in_event().connect(focusIn));
  m_connections.emplace_back(m_entry.signal_focus_out_event().connect(focusOut));
  m_connections.emplace_back(m_textView.signal_focus_in_event().connect(focusIn));
  m_connections.emplace_back(m_textView.signal_focus_out_event().connect(focusOut));
  m_entry.signal_changed().connect([this] {
    // useInput is filling the entry from the stored text, so there is nothing to store or report.
    if (m_syncing) return;
    if (m_options.secret) {
      m_secret = SecretText(gtk_entry_get_text(m_entry.gobj())); // read in place: no copy left
    } else {
      m_text = m_entry.get_text();
    }
    changed();
  });
  // The handler is tied to this buffer object; if the view were given another buffer, its edits
  // would no longer arrive here.
  m_textView.get_buffer()->signal_changed().connect([this] {
    if (m_syncing) return;
    if (m_options.secret) {
      m_secret = secretOf(m_textView.get_buffer()->gobj());
    } else {
      m_text = m_textView.get_buffer()->get_text();
    }
    changed();
  });
  m_entry.signal_activate().connect([this] {
    // m_text is empty in a secret field, so there the handler gets an empty string and has to read
    // secret() itself.
    if (m_options.onSubmitted) m_options.onSubmitted(m_text);
  });
  // Only where there is a filter: each emission copies what is inserted (a pasted secret too).
  if (m_options.inputFilter) {
    // The final false connects this ahead of the entry's own handler, which does the inserting, so
    // the text can still be stopped and replaced.
    m_entry.signal_insert_text().connect(
        [this](const Glib::ustring& inserted, int* position) {
          const std::string kept = m_options.inputFilter(inserted);
          // Inserting the kept text emits this signal again, and this return lets that second pass
          // through. With digits only, "80a" is stopped, "80" is inserted, and "80" then comes
          // back unchanged. A filter must therefore leave its own output as it is, or the
          // insertion would recurse.
          if (kept == std::string(inserted)) return;
          m_entry.signal_insert_text().emission_stop();
          // The length is in bytes, as GTK expects, and the position is passed by reference so
          // that the caret ends up after the inserted text.
          if (!kept.empty()) m_entry.insert_text(kept, static_cast<int>(kept.size()), *position);
        },
        false);
  }

  // The order matters: show_all skips a widget marked no_show_all together with its children, so
  // marking first would leave m_message hidden inside its row. Marked afterwards, these parts keep
  // the visibility chosen below even when a parent calls show_all.
  show_all();
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{
           &m_entry, &m_textView, &m_errorIcon, &m_messageRow, &m_caption}) {
    part->set_no_show_all(true);
  }
  applyTextTraits();
  useInput();
  setEnabled(m_options.enabled);
  // The input is chosen when the field is mapped, not now, and the focus is taken again each time
  // the field is mapped anew.
  if (m_options.autofocus) signal_map().connect([this] { input().grab_focus(); });
}

bool GTextField::multiLineInput() const {
  // A text view cannot mask its characters, so a hidden secret has to use the entry. With maxLines
  // 5 a plain field gets the view at once, a secret one only while revealed.
  return m_options.maxLines > 1 && (!m_options.secret || m_revealed);
}

Gtk::Widget& GTextField::input() {
  if (multiLineInput()) return m_textView;
  return m_entry;
}

std::string GTextField::text() const { return m_text; }

void GTextField::setText(const std::string& text) {
  if (m_options.secret) {
    m_secret = SecretText(text);
  } else {
    m_text = text;
  }
  useInput();
  // useInput silences the widgets' signals, so the owner is told here, once. This means that
  // onChanged also runs for text set by code: a handler that calls setText every time would never
  // end.
  changed();
}

void GTextField::setError(std::optional<std::string> error) {
  m_options.error = std::move(error);
  updateLook();
}

void GTextField::setHelper(std::string helper) {
  m_options.helper = std::move(helper);
  updateLook();
}

void GTextField::setHint(std::string hint) {
  m_options.hint = std::move(hint);
  m_entry.set_placeholder_text(m_options.hint);
}

void GTextField::setEnabled(bool enabled) {
  m_options.enabled = enabled;
  m_entry.set_sensitive(enabled);
  m_textView.set_sensitive(enabled);
  m_reveal.setEnabledFlag(enabled);
  updateLook();
}

void GTextField::setRevealed(bool revealed) {
  m_revealed = revealed;
  m_reveal.setRevealed(revealed);
  // Revealing may swap the entry for the text view, so the text is put in again from m_secret. The
  // owner hears nothing, since the text is the same.
  useInput();
}

// Shows the input that fits the field's state, holding the current text.
void GTextField::useInput() {
  const bool multiLine = multiLineInput();
  // The widgets emit their changed signals during the calls that set the text, so the flag only
  // has to span those calls.
  m_syncing = true;
  if (m_options.secret) {
    // From wiped memory into the input's own (which takes a C string).
    const SecretBuffer text = SecretBuffer::cString(m_secret.view());
    if (multiLine) {
      gtk_text_buffer_set_text(m_textView.get_buffer()->gobj(), text.c_str(), -1);
    } else {
      gtk_entry_set_text(m_entry.gobj(), text.c_str());
    }
  } else if (multiLine) {
    m_textView.get_buffer()->set_text(m_text);
  } else {
    m_entry.set_text(m_text);
  }
  m_syncing = false;
  m_entry.set_visible(!multiLine);
  m_textView.set_visible(multiLine);
  m_entry.set_visibility(!m_options.secret || m_revealed);
  m_entry.set_invisible_char(g_utf8_get_char(kHiddenCharacter));
  if (multiLine) {
    // Asks for 20 pixels a line as a minimum height: minLines 3 gives 60, and 0 or less counts as
    // 1.
    const int lines = std::max(m_options.minLines, 1);
    m_textView.set_size_request(-1, lines * 20);
  }
  updateCaption();
  updateLook();
}

void GTextField::changed() {
  updateCaption();
  if (m_options.secret) {
    if (m_options.onSecretChanged) m_options.onSecretChanged(m_secret);
  } else if (m_options.onChanged) {
    m_options.onChanged(m_text);
  }
}

void GTextField::updateCaption() {
  // Only a hidden secret that may have several lines needs the caption, since the one-line entry
  // does not show how much it holds.
  const bool shown = m_options.secret && m_options.maxLines > 1 && !m_revealed;
  m_caption.set_visible(shown);
  if (!shown) return;
  const std::string_view secret = m_secret.view();
  // Counts characters, not bytes: "é€" is 2 although it takes 5 bytes, and line breaks count too.
  // An empty view is not passed on, as its data pointer may be null.
  const glong length =
      secret.empty() ? 0 : g_utf8_strlen(secret.data(), static_cast<gssize>(secret.size()));
  m_caption.set_text(length == 0 ? std::string("Nothing stored yet.")
                                 : std::to_string(length) +
                                       " characters stored. Use Show to read or edit it.");
}

void GTextField::updateLook() {
  const bool error = m_options.error.has_value();
  setClass(m_box, "error", error);
  // An error takes precedence over the focus border; the focus is still remembered and shows again
  // once the error is cleared.
  setClass(m_box, "focused", m_focused && !error);
  setClass(m_box, "disabled", !m_options.enabled);
  setClass(m_label, "disabled", !m_options.enabled);
  // An error hides the helper without discarding it, so clearing the error brings the helper back.
  const std::string message = error ? *m_options.error : m_options.helper;
  m_message.set_text(message);
  setClass(m_message, "error", error);
  m_errorIcon.set_visible(error);
  // An error with an empty text still marks the box, but its message row, icon included, stays
  // hidden.
  m_messageRow.set_visible(!message.empty());
}

// Prose gets the platform's spelling and word help; secret, code, addresses and links none.
void GTextField::applyTextTraits() {
  const KeyboardType keyboard =
      m_options.keyboard.value_or(m_options.maxLines > 1 ? KeyboardType::multiline
                                                         : KeyboardType::text);
  const bool prose = !m_options.monospace && !m_options.secret &&
                     keyboard != KeyboardType::email && keyboard != KeyboardType::url;
  auto hints = prose ? Gtk::INPUT_HINT_SPELLCHECK | Gtk::INPUT_HINT_WORD_COMPLETION
                     : Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI;
  switch (m_options.capitalization) {
  case Capitalization::none: break;
  case Capitalization::sentences: hints |= Gtk::INPUT_HINT_UPPERCASE_SENTENCES; break;
  case Capitalization::words: hints |= Gtk::INPUT_HINT_UPPERCASE_WORDS; break;
  case Capitalization::characters: hints |= Gtk::INPUT_HINT_UPPERCASE_CHARS; break;
  }
  Gtk::InputPurpose purpose = Gtk::INPUT_PURPOSE_FREE_FORM;
  if (m_options.secret) purpose = Gtk::INPUT_PURPOSE_PASSWORD;
  if (keyboard == KeyboardType::email) purpose = Gtk::INPUT_PURPOSE_EMAIL;
  if (keyboard == KeyboardType::url) purpose = Gtk::INPUT_PURPOSE_URL;
  if (keyboard == KeyboardType::number) purpose = Gtk::INPUT_PURPOSE_NUMBER;
  if (keyboard == KeyboardType::phone) purpose = Gtk::INPUT_PURPOSE_PHONE;
  // Both inputs get the same traits, as revealing a secret can swap one for the other.
  m_entry.set_input_hints(hints);
  m_entry.set_input_purpose(purpose);
  m_textView.set_input_hints(hints);
  m_textView.set_input_purpose(purpose);
  setClass(m_entry, "monospace", m_options.monospace);
  setClass(m_textView, "monospace", m_options.monospace);
}

} // namespace vesk::design
