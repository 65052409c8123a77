/*
 * Walks a new user through address, code and master password on one widget whose whole state sits
 * in m_form. Handlers check their input, set busy, render and spawn a coroutine on m_work; the
 * coroutine awaits the repository, moves the step on or stores a failure, clears busy and renders
 * again. render() is the one place that copies m_form into the widgets, so a change to m_form
 * shows only after it runs. A server that needs no e-mail verification skips the code step, and
 * back() tells the two routes apart by whether a verification token is held.
 */
#include "app/features/auth/register_screen.h"

#include "app/core/failure.h"
#include "app/core/trimmed.h"
#include "app/features/auth/turnstile_check.h"

namespace vesk {

using namespace design;

namespace {

// Used both to cut over-long input and to demand an exact length. The labels and messages spell
// out "six" themselves, so a change here means editing them too.
constexpr std::size_t kCodeLength = 6;

struct StepTexts {
  const char* title;
  const char* bannerTitle;
};

// The password case breaks out to the final return, which gives every path a result. With no
// default label, a compiler can warn when a step is added without its texts.
StepTexts textsOf(RegisterStep step) {
  switch (step) {
  case RegisterStep::address:
    return {"Create an account", "The code was not sent"};
  case RegisterStep::code:
    return {"Enter the code", "That code was not accepted"};
  case RegisterStep::password:
    break;
  }
  return {"Choose a master password", "Account was not created"};
}

} // namespace

// The widgets of all steps are built and packed once and later only shown or hidden, so typed text
// is still there after going back. The scaffold's lambda writes this->back() because the plain
// name is the constructor's parameter, already moved into m_back.
RegisterScreen::RegisterScreen(VaultRepository& vault, WebViews* webViews,
                               std::function<Brightness()> brightness, std::function<void()> back)
    : m_vault(vault), m_webViews(webViews), m_brightness(std::move(brightness)),
      m_back(std::move(back)),
      m_scaffold({.title = "Create an account", .back = [this] { this->back(); }}),
      m_banner("The code was not sent",
               [this] {
                 m_form.failure.reset();
                 render();
               }),
      m_email(emailFieldOptions([this](const std::string&) {
        if (!m_form.busy) sendCode();
      })),
      m_send({.label = "Send code",
              .action = [this] { sendCode(); },
              .size = GButtonSize::lg,
              .loadingLabel = "Sending the code",
              .expand = true}),
      m_code({.label = "Six-digit code",
              .hint = "000000",
              .autofocus = true,
              .keyboard = KeyboardType::number,
              .onChanged =
                  [this](const std::string& text) {
                    // Cuts a pasted "1234567" to "123456". The shortened text no longer passes
                    // this test, so a further change report from setText() would end here.
                    if (text.size() > kCodeLength) m_code.setText(text.substr(0, kCodeLength));
                  },
              .onSubmitted =
                  [this](const std::string&) {
                    if (!m_form.busy) confirmCode();
                  },
              .monospace = true,
              .inputFilter = digitsOnly}),
      m_confirm({.label = "Confirm code",
                 .action = [this] { confirmCode(); },
                 .size = GButtonSize::lg,
                 .loadingLabel = "Checking the code",
                 .expand = true}),
      m_sendAgain({.label = "Send another code",
                   .action = [this] { sendCode(); },
                   .variant = GButtonVariant::secondary,
                   .size = GButtonSize::lg,
                   .expand = true}),
      m_password({.label = "Master password",
                  .helper = "At least 10 characters. Several unrelated words work well.",
                  .secret = true,
                  .autofocus = true,
                  .onSecretChanged = [this](const SecretText&) { render(); },
                  .onSubmitted = [this](const std::string&) { m_repeat.input().grab_focus(); }}),
      m_repeat({.label = "Master password again",
                .secret = true,
                .onSubmitted =
                    [this](const std::string&) {
                      // Enter obeys the same condition as the button, which render() enables only
                      // once the box is ticked.
                      if (m_form.acknowledged && !m_form.busy) create();
                    }}),
      m_acknowledge({.label = "This master password cannot be reset or recovered.",
                     .onChanged =
                         [this](bool value) {
                           m_form.acknowledged = value;
                           render();
                         },
                     .description = "Vesk never receives it, so nobody can unlock the vault "
                                    "without it. A password manager or a written note kept "
                                    "somewhere safe both work."}),
      m_create({.label = "Create account",
                .action = [this] { create(); },
                .size = GButtonSize::lg,
                .loadingLabel = "Creating the vault",
                .expand = true}),
      m_server(vault) {
  Gtk::Box& body = m_scaffold.body();
  for (Gtk::Widget* widget :
       std::initializer_list<Gtk::Widget*>{&m_banner, &m_email, &m_send, &m_code, &m_confirm,
                                           &m_sendAgain, &m_password, &m_meter, &m_repeat,
                                           &m_acknowledge, &m_create, &m_server}) {
    body.pack_start(*widget, Gtk::PACK_SHRINK);
  }
  add(m_scaffold);
  show_all();
  // Must follow show_all(), which makes the widgets of all three steps visible; this call hides
  // those of the other two.
  render();
}

// Read from the field each time, not kept in m_form. The field is hidden after the first step but
// keeps its text, so the later steps get the same address.
std::string RegisterScreen::email() const { return trimmed(m_email.text()); }

// Serves "Send another code" as well, so it can also start from the code step.
void RegisterScreen::sendCode() {
  if (m_form.busy) return;
  const std::string address = email();
  const bool looksLikeOne =
      address.find('@') != std::string::npos && address.find('.') != std::string::npos;
  m_form.emailError = looksLikeOne ? std::nullopt
                                   : std::optional<std::string>(std::string("Enter an email address like ") +
                                                                kExampleEmail + ".");
  m_form.failure.reset();
  if (m_form.emailError) {
    render();
    return;
  }
  // Busy is set and drawn before the spawn, so the controls are locked before the coroutine starts
  // and its own clearing of busy comes last.
  m_form.busy = true;
  render();
  m_work.spawn(requestCode(address));
}

// Takes the address by value: the coroutine outlives the call in sendCode(), and a reference to
// that function's local would dangle after the first suspension.
Task<void> RegisterScreen::requestCode(std::string address) {
  try {
    if (!m_form.capabilities) m_form.capabilities = co_await m_vault.serverCapabilities();
    // No code is sent on this route, so no token is fetched either; an empty token later sends
    // back() straight to the address step.
    if (!m_form.capabilities->emailVerificationRequired) {
      m_form.step = Step::password;
    } else {
      std::string humanCheck;
      if (m_form.capabilities->captchaRequired) {
        if (!m_webViews) {
          throw VaultError("This sync server asks for a human check, which this device cannot "
                           "show.");
        }
        const std::optional<std::string> token = co_await runTurnstile(
            *m_webViews, m_vault.state().value().serverUrl, m_brightness());
        // No token means the check ended without a result; throwing here keeps the code request
        // from going out without one.
        if (!token) {
          throw VaultError("The check was closed before it finished. Send the code again to "
                           "retry it.");
        }
        humanCheck = *token;
      }
      // The step moves only once this await has returned, so a failed request leaves the user
      // where they were. After "Send another code" the step is already code and just the lifetime
      // is renewed.
      m_form.codeLifetime = co_await m_vault.requestSignUpCode(address, humanCheck);
      m_form.step = Step::code;
    }
  } catch (const std::exception& failure) {
    m_form.failure = userMessage(failure);
  }
  // Reached after success and after a caught failure alike; while busy stays set, the handlers and
  // back() return at once.
  m_form.busy = false;
  render();
}

void RegisterScreen::confirmCode() {
  if (m_form.busy) return;
  const std::string code = trimmed(m_code.text());
  // Compares the filter's output with its input, so a code that digitsOnly would alter is refused
  // even at the right length. Spaces around the code are trimmed first and do not count.
  m_form.codeError = code.size() == kCodeLength && digitsOnly(code) == code
                         ? std::nullopt
                         : std::optional<std::string>("Enter the six digits from the email.");
  m_form.failure.reset();
  if (m_form.codeError) {
    render();
    return;
  }
  m_form.busy = true;
  render();
  m_work.spawn(checkCode(code, email()));
}

Task<void> RegisterScreen::checkCode(std::string code, std::string address) {
  try {
    // If the call throws, neither assignment happens: the token and the step keep their earlier
    // values and the code can be tried again.
    m_form.verificationToken = co_await m_vault.confirmSignUpCode(std::move(code), std::move(address));
    m_form.step = Step::password;
  } catch (const std::exception& failure) {
    m_form.failure = userMessage(failure);
  }
  m_form.busy = false;
  render();
}

void RegisterScreen::create() {
  if (m_form.busy || !m_form.acknowledged) return;
  const SecretText password = m_password.secret(); // shared, not copied
  const PasswordAssessment assessment = assessPassword(password.view());
  // Only tooShort blocks the account. A weak or fair password goes through, with the meter's
  // rating as the sole warning.
  m_form.passwordError = assessment.strength == PasswordStrength::tooShort
                             ? std::optional<std::string>(assessment.advice)
                             : std::nullopt;
  // Worked out even when the password is too short, so both fields can show their errors in one
  // pass.
  m_form.confirmationError =
      m_repeat.secret() == password
          ? std::nullopt
          : std::optional<std::string>("Type the same master password in both fields.");
  m_form.failure.reset();
  if (m_form.passwordError || m_form.confirmationError) {
    render();
    return;
  }
  m_form.busy = true;
  render();
  m_work.spawn(createAccount(email(), password, m_form.verificationToken));
}

Task<void> RegisterScreen::createAccount(std::string address, SecretText password,
                                         std::string token) {
  try {
    // A failure leaves the step and m_form.verificationToken as they were, so "Create account" can
    // be pressed again without a new code.
    co_await m_vault.registerAccount(std::move(address), std::move(password), std::move(token));
  } catch (const std::exception& failure) {
    m_form.failure = userMessage(failure);
  }
  m_form.busy = false;
  render();
}

void RegisterScreen::back() {
  if (m_form.busy) return;
  switch (m_form.step) {
  case Step::password:
    // A held token proves that the code step was passed, so that is the previous page; otherwise
    // it was skipped and the address page is.
    m_form.step = m_form.verificationToken.empty() ? Step::address : Step::code;
    m_form.failure.reset();
    break;
  case Step::code:
    m_form.step = Step::address;
    m_form.codeError.reset();
    m_form.failure.reset();
    break;
  case Step::address:
    // Leaves this screen altogether, so there is no step to draw and render() is skipped.
    m_back();
    return;
  }
  render();
}

// Sets the widgets of all steps on each call, hidden ones included, so a step is already up to
// date when it appears. Handlers change m_form first and then call this.
void RegisterScreen::render() {
  const Step step = m_form.step;
  const bool idle = !m_form.busy;
  const StepTexts texts = textsOf(step);
  m_scaffold.setTitle(texts.title);
  switch (step) {
  case Step::address:
    m_scaffold.setSubtitle(
        "The address gets a six-digit code. The account itself is built on this device.");
    break;
  case Step::code:
    // The lifetime is in seconds and the division drops the remainder: 600 gives "10 minutes", 150
    // gives "2 minutes".
    m_scaffold.setSubtitle("Sent to " + email() + ". It stops working in " +
                           std::to_string(m_form.codeLifetime / 60) + " minutes.");
    break;
  case Step::password:
    m_scaffold.setSubtitle("The only key to this vault. Vesk never receives it.");
    break;
  }
  m_scaffold.setBackShown(idle);
  m_banner.setTitle(texts.bannerTitle);
  m_banner.present(m_form.failure);

  const bool address = step == Step::address;
  m_email.set_visible(address);
  m_email.setError(m_form.emailError);
  m_email.setEnabled(idle);
  m_send.set_visible(address);
  m_send.setLoading(m_form.busy && address);
  m_server.set_visible(address);
  m_server.setEnabled(idle);

  const bool code = step == Step::code;
  m_code.set_visible(code);
  m_code.setError(m_form.codeError);
  m_code.setEnabled(idle);
  m_confirm.set_visible(code);
  m_confirm.setLoading(m_form.busy && code);
  m_sendAgain.set_visible(code);
  m_sendAgain.setEnabledFlag(idle);

  const bool password = step == Step::password;
  const std::string_view typed = m_password.secret().view(); // the meter reads it in place
  m_password.set_visible(password);
  m_password.setError(m_form.passwordError);
  m_password.setEnabled(idle);
  if (password && !typed.empty()) {
    m_meter.rate(assessPassword(typed));
  } else {
    m_meter.clear(); // it fills from nothing when it shows again
  }
  m_meter.set_visible(password && !typed.empty());
  m_repeat.set_visible(password);
  m_repeat.setError(m_form.confirmationError);
  m_repeat.setEnabled(idle);
  m_acknowledge.set_visible(password);
  m_acknowledge.setValue(m_form.acknowledged);
  m_acknowledge.setEnabledFlag(idle);
  m_create.set_visible(password);
  m_create.setEnabledFlag(m_form.acknowledged);
  m_create.setLoading(m_form.busy && password);
}

} // namespace vesk
