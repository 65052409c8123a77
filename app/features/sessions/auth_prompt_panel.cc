/*
 * Builds a form from the server's prompts and hands the outcome to one callback. The constructor
 * makes a field per prompt, in order, and submit reads them back in that same order, so answer i
 * belongs to prompt i. Cancel sends nullopt through the same callback, which keeps it distinct
 * from a list of empty answers.
 */
#include "app/features/sessions/auth_prompt_panel.h"

#include "app/core/trimmed.h"

namespace vesk {

using namespace design;

// " Password: " becomes "Password", while "Code::" keeps one colon and becomes "Code:".
std::string AuthPromptPanel::labelOf(const std::string& question) {
  std::string label = trimmed(question);
  if (!label.empty() && label.back() == ':') label.pop_back();
  return label;
}

AuthPromptPanel::AuthPromptPanel(const SessionState& session, const AuthPrompt& prompt,
                                 Answer answer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), m_answer(std::move(answer)),
      m_cancel({.label = "Cancel",
                .action = [this] { m_answer(std::nullopt); },
                .variant = GButtonVariant::ghost}),
      m_continue({.label = "Continue", .action = [this] { submit(); }}) {
  const std::string name = trimmed(prompt.name);
  // A name made only of blanks counts as missing, so the heading falls back to the session's
  // title.
  m_title.set_text(name.empty() ? session.title + " is asking for more" : name);
  m_title.set_xalign(0.0);
  m_title.set_line_wrap(true);
  m_title.get_style_context()->add_class("vesk-heading");
  m_title.get_accessible()->set_role(Atk::ROLE_HEADING);
  pack_start(m_title, Gtk::PACK_SHRINK);
  const std::string instruction = trimmed(prompt.instruction);
  if (!instruction.empty()) {
    m_instruction.set_text(instruction);
    m_instruction.set_xalign(0.0);
    m_instruction.set_line_wrap(true);
    m_instruction.get_style_context()->add_class("vesk-subtitle");
    pack_start(m_instruction, Gtk::PACK_SHRINK);
  }
  // With no prompts the loop adds nothing, and Continue then answers with an empty list.
  for (std::size_t i = 0; i < prompt.prompts.size(); ++i) {
    const bool last = i + 1 == prompt.prompts.size();
    m_fields.push_back(std::make_unique<GTextField>(
        GTextFieldOptions{.label = labelOf(prompt.prompts[i].text),
                          .secret = !prompt.prompts[i].echo,
                          .autofocus = i == 0,
                          .onSubmitted =
                              [this, i, last](const std::string&) {
                                if (last) {
                                  submit();
                                } else {
                                  m_fields[i + 1]->input().grab_focus();
                                }
                              },
                          .monospace = true}));
    pack_start(*m_fields.back(), Gtk::PACK_SHRINK);
  }
  m_buttons.set_halign(Gtk::ALIGN_END);
  m_buttons.pack_start(m_cancel, Gtk::PACK_SHRINK);
  m_buttons.pack_start(m_continue, Gtk::PACK_SHRINK);
  pack_start(m_buttons, Gtk::PACK_SHRINK);
  show_all();
}

void AuthPromptPanel::submit() {
  // Hidden answers go on as the fields hold them, in wiped memory; shown ones join them there.
  std::vector<SecretText> answers;
  for (const auto& field : m_fields) {
    // Fields left blank are sent too, as empty answers, so the count still matches the prompts.
    answers.push_back(field->secret().empty() ? SecretText(field->text()) : field->secret());
  }
  m_answer(std::move(answers));
}

} // namespace vesk
