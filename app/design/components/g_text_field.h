#pragma once

#include "app/core/scoped_connection.h"
#include "app/core/secret_text.h"
#include "app/design/components/g_icon_button.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk::design {

enum class KeyboardType { text, multiline, email, url, number, phone };
// What the input method may capitalise on its own.
enum class Capitalization { none, sentences, words, characters };

struct GTextFieldOptions {
  std::string label; // always shown above the field
  std::string text;  // a plain field's starting text
  SecretText secretText; // a secret field's
  std::string hint;
  std::string helper;
  std::optional<std::string> error;
  bool secret = false;
  bool enabled = true;
  bool autofocus = false;
  std::optional<KeyboardType> keyboard; // else text for one line, multiline for more
  std::function<void(const std::string&)> onChanged;          // a plain field's text
  std::function<void(const SecretText&)> onSecretChanged;     // a secret field's
  std::function<void(const std::string&)> onSubmitted; // Enter in a one-line field
  int maxLines = 1;
  int minLines = 1;
  bool monospace = false;
  std::string leadingIcon;          // an icon name, or empty
  Gtk::Widget* trailing = nullptr;  // not owned
  // Keeps only what may be typed or pasted (for example digits); none keeps everything.
  std::function<std::string(const std::string& inserted)> inputFilter;
  Capitalization capitalization = Capitalization::none;
};

// The digits of a typed or pasted text: the input filter of fields that take numbers.
std::string digitsOnly(const std::string& text);

// The show/hide button of a secret field.
class RevealToggle : public GIconTile {
public:
  explicit RevealToggle(std::function<void()> toggle);
  void setRevealed(bool revealed);
};

// A labelled text field: the input box with its border rules, and under it the error or else
// the helper line. A secret field hides its text behind "•" until Show; hidden, it is one line,
// and a secret of several lines (a private key) says how much it holds. A secret field keeps its
// text only in wiped memory (SecretText): read it with secret(), never with text().
class GTextField : public Gtk::Box {
public:
  explicit GTextField(GTextFieldOptions options);

  // A plain field's text (empty for a secret field).
  std::string text() const;
  // A secret field's text (empty for a plain field).
  const SecretText& secret() const { return m_secret; }
  void setText(const std::string& text);
  void setError(std::optional<std::string> error);
  void setHelper(std::string helper);
  void setHint(std::string hint);
  void setEnabled(bool enabled);
  bool revealed() const { return m_revealed; }
  void setRevealed(bool revealed);
  // The widget that takes the typing (for focus and tests).
  Gtk::Widget& input();

private:
  bool multiLineInput() const;
  void useInput();
  void changed();
  void updateLook();
  void updateCaption();
  void applyTextTraits();

  GTextFieldOptions m_options;
  bool m_revealed = false;
  bool m_focused = false;
  std::string m_text;
  SecretText m_secret;
  bool m_syncing = false;

  Gtk::Label m_label;
  Gtk::Box m_box;
  Gtk::Image m_leading;
  Gtk::Entry m_entry;
  Gtk::TextView m_textView;
  RevealToggle m_reveal;
  GTarget m_revealTarget;
  Gtk::Box m_messageRow;
  Gtk::Image m_errorIcon;
  Gtk::Label m_message;
  Gtk::Label m_caption;
  // Last, so they end first: no focus callback reaches a half-destroyed field.
  std::vector<ScopedConnection> m_connections;
};

} // namespace vesk::design
