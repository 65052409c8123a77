/*
 * Builds the common page of the authentication screens: a scrolled column with an optional back
 * button, the wordmark, a title, a subtitle, a body and an optional footer. The constructor packs
 * the parts from top to bottom, and that order is the order on screen. The setters later change
 * texts and visibility in place, without building the page again.
 */
#include "app/features/auth/auth_scaffold.h"

namespace vesk {
namespace {

constexpr int kMaxWidth = 420;
constexpr int kPageMargin = 48;

} // namespace

design::GTextFieldOptions emailFieldOptions(std::function<void(const std::string&)> onSubmitted) {
  return {.label = "Email",
          .hint = kExampleEmail,
          .autofocus = true,
          .keyboard = design::KeyboardType::email,
          .onSubmitted = std::move(onSubmitted)};
}

Wordmark::Wordmark()
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), m_prompt(">"), m_name("Vesk") {
  m_mark.get_style_context()->add_class("vesk-wordmark-mark");
  m_mark.set_size_request(28, 28);
  m_mark.set_valign(Gtk::ALIGN_CENTER);
  m_prompt.set_halign(Gtk::ALIGN_CENTER);
  m_prompt.set_valign(Gtk::ALIGN_CENTER);
  m_mark.set_center_widget(m_prompt);
  m_name.get_style_context()->add_class("vesk-wordmark-name");
  pack_start(m_mark, Gtk::PACK_SHRINK);
  pack_start(m_name, Gtk::PACK_SHRINK);
  // Aligned to the start, the box keeps its natural width instead of stretching across the column.
  set_halign(Gtk::ALIGN_START);
  // Gives assistive tools one name for the whole mark, which is otherwise a prompt sign and a
  // label.
  get_accessible()->set_name("Vesk");
}

AuthScaffold::AuthScaffold(AuthScaffoldOptions options)
    : m_column(kMaxWidth), m_page(Gtk::ORIENTATION_VERTICAL, 0),
      m_body(Gtk::ORIENTATION_VERTICAL, 16) {
  get_style_context()->add_class("vesk-page");
  // With no horizontal scrolling the page has to fit the width it gets, so long labels wrap;
  // height that does not fit scrolls.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  m_page.set_margin_top(kPageMargin);
  m_page.set_margin_bottom(kPageMargin);
  // The button exists only when there is an action for it. Otherwise m_back stays null and
  // setBackShown() does nothing.
  if (options.back) {
    m_back = std::make_unique<design::GButton>(
        design::GButtonOptions{.label = "Back",
                               .action = std::move(options.back),
                               .variant = design::GButtonVariant::ghost,
                               .leadingIcon = "go-previous-symbolic"});
    m_back->get_style_context()->add_class("vesk-back");
    m_back->set_halign(Gtk::ALIGN_START);
    m_back->set_margin_bottom(16);
    m_page.pack_start(*m_back, Gtk::PACK_SHRINK);
  }
  m_page.pack_start(m_wordmark, Gtk::PACK_SHRINK);
  m_title.get_style_context()->add_class("vesk-heading");
  m_title.set_xalign(0);
  m_title.set_line_wrap(true);
  m_title.set_margin_top(32);
  // The style class changes only the look; the role is what lets a screen reader treat the label
  // as a heading.
  m_title.get_accessible()->set_role(Atk::ROLE_HEADING);
  m_page.pack_start(m_title, Gtk::PACK_SHRINK);
  m_subtitle.get_style_context()->add_class("vesk-subtitle");
  m_subtitle.set_xalign(0);
  m_subtitle.set_line_wrap(true);
  m_subtitle.set_margin_top(8);
  m_page.pack_start(m_subtitle, Gtk::PACK_SHRINK);
  m_body.set_margin_top(32);
  m_page.pack_start(m_body, Gtk::PACK_SHRINK);
  m_column.add(m_page);
  add(m_column);
  setTitle(options.title);
  setSubtitle(options.subtitle);
  show_all();
  setSubtitle(options.subtitle); // show_all showed it
}

void AuthScaffold::setTitle(const std::string& title) { m_title.set_text(title); }

// No value hides the label and with it its top margin, so no gap is left above the body. An empty
// string counts as a value and keeps the label visible.
void AuthScaffold::setSubtitle(const std::optional<std::string>& subtitle) {
  m_subtitle.set_text(subtitle.value_or(""));
  m_subtitle.set_visible(subtitle.has_value());
}

void AuthScaffold::setBackShown(bool shown) {
  if (m_back) m_back->set_visible(shown);
}

// Each call packs one more widget at the end of the page and does not replace an earlier footer.
// The footer is shown here because the constructor's show_all() ran before it was added.
void AuthScaffold::setFooter(Gtk::Widget& footer) {
  footer.set_margin_top(32);
  m_page.pack_start(footer, Gtk::PACK_SHRINK);
  footer.show_all();
}

CaptionText::CaptionText(const std::string& text) : Gtk::Label(text) {
  get_style_context()->add_class("vesk-caption");
  // Justification affects the lines of a wrapped text relative to each other, not the place of the
  // label in its parent.
  set_justify(Gtk::JUSTIFY_CENTER);
  set_line_wrap(true);
  // Limits the natural width to about 60 characters, so a long caption wraps instead of asking for
  // one long line.
  set_max_width_chars(60);
}

} // namespace vesk
