/*
 * Collects an e-mail address and master password and hands them to the repository. submit() checks
 * both fields, marks the form busy and spawns signIn(), which awaits the result and stores a
 * failure if there is one. Each change goes into m_form first and becomes visible through
 * render().
 */
#include "app/features/auth/sign_in_screen.h"

#include "app/core/failure.h"
#include "app/core/trimmed.h"

namespace vesk {

using namespace design;

SignInScreen::SignInScreen(VaultRepository& vault, std::function<void()> back)
    : m_vault(vault),
      m_scaffold({.title = "Sign in",
                  .subtitle = "Your master password unlocks the vault on this device.",
                  .back = std::move(back)}),
      m_banner("Sign in did not complete",
               [this] {
                 m_form.failure.reset();
                 render();
               }),
      m_email(emailFieldOptions([this](const std::string&) { m_password.input().grab_focus(); })),
      m_password({.label = "Master password",
                  .secret = true,
                  .onSubmitted =
                      [this](const std::string&) {
                        if (!m_form.busy) submit();
                      }}),
      m_submit({.label = "Sign in",
                .action = [this] { submit(); },
                .size = GButtonSize::lg,
                .loadingLabel = "Unlocking the vault",
                .expand = true}),
      m_server(vault) {
  Gtk::Box& body = m_scaffold.body();
  body.pack_start(m_banner, Gtk::PACK_SHRINK);
  body.pack_start(m_email, Gtk::PACK_SHRINK);
  body.pack_start(m_password, Gtk::PACK_SHRINK);
  body.pack_start(m_submit, Gtk::PACK_SHRINK);
  body.pack_start(m_server, Gtk::PACK_SHRINK);
  add(m_scaffold);
  show_all();
  // Applies the initial form state, so the banner is given its empty failure after show_all() has
  // shown everything.
  render();
}

void SignInScreen::submit() {
  if (m_form.busy) return;
  const std::string email = trimmed(m_email.text());
  const SecretText password = m_password.secret(); // shared, not copied
  // The address is trimmed first, so one of spaces alone counts as empty. The password is taken as
  // typed, spaces included. Both errors are set before either is acted on, so both can show
  // together.
  m_form.emailError = email.empty() ? std::optional<std::string>("Enter the email for your account.")
                                    : std::nullopt;
  m_form.passwordError =
      password.empty() ? std::optional<std::string>("Enter your master password.") : std::nullopt;
  m_form.failure.reset();
  if (m_form.emailError || m_form.passwordError) {
    render();
    return;
  }
  // Busy is drawn before the spawn, and a second press returns at the check above until signIn()
  // clears it.
  m_form.busy = true;
  render();
  m_work.spawn(signIn(email, password));
}

// Owns its arguments by value, because submit() has returned, and its locals are gone, by the time
// the await resumes.
Task<void> SignInScreen::signIn(std::string email, SecretText password) {
  try {
    co_await m_vault.signIn(std::move(email), std::move(password));
  } catch (const std::exception& failure) {
    m_form.failure = userMessage(failure);
  }
  m_form.busy = false;
  render();
}

void SignInScreen::render() {
  const bool idle = !m_form.busy;
  m_scaffold.setBackShown(idle);
  m_banner.present(m_form.failure);
  m_email.setError(m_form.emailError);
  m_password.setError(m_form.passwordError);
  m_email.setEnabled(idle);
  m_password.setEnabled(idle);
  m_submit.setLoading(m_form.busy);
  // Locked along with the fields, so the server address cannot be edited from here during a
  // sign-in.
  m_server.setEnabled(idle);
}

} // namespace vesk
