#pragma once

#include "app/design/components/g_button.h"
#include "app/design/components/g_text_field.h"
#include "app/features/sessions/session_runtime.h"
#include "app/features/sessions/session_state.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

// A sign-in question from the server (keyboard-interactive): one field per question, answered
// all together or cancelled.
class AuthPromptPanel : public Gtk::Box {
public:
  using Answer = std::function<void(PromptAnswers)>;

  AuthPromptPanel(const SessionState& session, const AuthPrompt& prompt, Answer answer);

  // The label a question's text reads as: trimmed, without one trailing colon.
  static std::string labelOf(const std::string& question);

private:
  void submit();

  Answer m_answer;
  Gtk::Label m_title;
  Gtk::Label m_instruction;
  std::vector<std::unique_ptr<design::GTextField>> m_fields;
  Gtk::Box m_buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  design::GButton m_cancel;
  design::GButton m_continue;
};

} // namespace vesk
