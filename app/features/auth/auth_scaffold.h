#pragma once

#include "app/design/centered_column.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_text_field.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// The address the signed-out pages give as an example of an e-mail address.
inline constexpr char kExampleEmail[] = "you@example.com";

// The e-mail field of the signed-out pages: focused first, with the example address as its hint
// and an e-mail keyboard; onSubmitted runs on Enter.
design::GTextFieldOptions emailFieldOptions(std::function<void(const std::string&)> onSubmitted);

// The word mark: a small accent square holding ">" and the name "Vesk".
class Wordmark : public Gtk::Box {
public:
  Wordmark();

private:
  Gtk::Box m_mark;
  Gtk::Label m_prompt;
  Gtk::Label m_name;
};

struct AuthScaffoldOptions {
  std::string title;
  std::optional<std::string> subtitle;
  std::function<void()> back; // none: no back action
};

// The frame of the signed-out pages and the unlock screen: centred, at most 420 wide,
// scrollable; an optional "Back", the word mark, the title (a heading), the subtitle, the body
// and an optional footer.
class AuthScaffold : public Gtk::ScrolledWindow {
public:
  explicit AuthScaffold(AuthScaffoldOptions options);

  // Where the page puts its views, stretched to the full width.
  Gtk::Box& body() { return m_body; }
  void setTitle(const std::string& title);
  void setSubtitle(const std::optional<std::string>& subtitle);
  // Shows or hides the back action (hidden while the page is busy).
  void setBackShown(bool shown);
  void setFooter(Gtk::Widget& footer);

private:
  design::CenteredColumn m_column;
  Gtk::Box m_page;
  std::unique_ptr<design::GButton> m_back;
  Wordmark m_wordmark;
  Gtk::Label m_title;
  Gtk::Label m_subtitle;
  Gtk::Box m_body;
};

// A caption line: small muted text, centred and wrapped.
class CaptionText : public Gtk::Label {
public:
  explicit CaptionText(const std::string& text);
};

} // namespace vesk
