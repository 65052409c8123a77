/*
 * Drives the unlock form from one state, m_form: handlers change a flag or the failure text and
 * then call render(), which pushes that state into the widgets. Work that waits runs as coroutines
 * in m_work; the unlock and sign-out ones set a flag while they run, and clear it and render again
 * when they end, whether they succeeded or failed. When a quick unlock is available it starts by
 * itself after the first frame is drawn. A failed quick unlock or sign-out also switches to the
 * password form, because the failure banner shows nowhere else.
 */
#include "app/features/auth/unlock_screen.h"

#include "app/core/failure.h"
#include "app/core/vault/unsent_changes.h"
#include "app/design/overlays.h"

#include <stdexcept>

namespace vesk {

using namespace design;

namespace {

constexpr char kSignOutMessage[] = "The offline copy of the vault is removed from this device. "
                                   "Everything stays on the sync server, and signing in again "
                                   "restores it.";

std::optional<std::string> emailOf(const VaultState& state) {
  if (!state.account) return std::nullopt;
  return state.account->email;
}

} // namespace

// The button options read m_form.quickLabel and m_form.quickIcon, so m_form has to stay declared
// before the buttons in the class. The subtitle takes the account's email once, here; render()
// does not refresh it.
UnlockScreen::UnlockScreen(VaultRepository& vault, LocalAuthentication* localAuthentication)
    : m_vault(vault), m_localAuthentication(localAuthentication),
      m_scaffold({.title = "Unlock", .subtitle = emailOf(vault.state().value())}),
      m_banner("Vault stayed locked",
               [this] {
                 m_form.failure.reset();
                 render();
               }),
      m_password({.label = "Master password",
                  .secret = true,
                  .onSubmitted =
                      [this](const std::string&) {
                        if (!m_form.busy) unlockWithPassword();
                      }}),
      m_unlock({.label = "Unlock",
                .action = [this] { unlockWithPassword(); },
                .size = GButtonSize::lg,
                .loadingLabel = "Unlocking",
                .expand = true}),
      m_quick({.label = m_form.quickLabel,
               .action = [this] { startQuickUnlock(); },
               .variant = GButtonVariant::secondary,
               .size = GButtonSize::lg,
               .leadingIcon = m_form.quickIcon,
               .expand = true}),
      m_usePassword({.label = "Use master password",
                     .action =
                         [this] {
                           m_form.usePassword = true;
                           render();
                         },
                     .variant = GButtonVariant::secondary,
                     .size = GButtonSize::lg,
                     .expand = true}),
      m_offlineNote("Unlocking happens on this device. Vesk does not check the password with a "
                    "server, so it works offline."),
      m_signOut({.label = "Sign out of this device",
                 .action = [this] { askToSignOut(); },
                 .variant = GButtonVariant::ghost,
                 .size = GButtonSize::sm}) {
  Gtk::Box& body = m_scaffold.body();
  m_banner.set_margin_bottom(8);
  body.pack_start(m_banner, Gtk::PACK_SHRINK);
  body.pack_start(m_password, Gtk::PACK_SHRINK);
  body.pack_start(m_unlock, Gtk::PACK_SHRINK);
  body.pack_start(m_quick, Gtk::PACK_SHRINK);
  body.pack_start(m_usePassword, Gtk::PACK_SHRINK);
  body.pack_start(m_offlineNote, Gtk::PACK_SHRINK);
  m_signOut.set_halign(Gtk::ALIGN_CENTER);
  body.pack_start(m_signOut, Gtk::PACK_SHRINK);
  add(m_scaffold);
  show_all();
  // After show_all(), which makes every child visible: render() then hides those that do not
  // belong to the current form.
  render();
  // Runs before the default draw handler and disconnects itself, so it acts on the first draw
  // alone. The work is put off to an idle callback so that this frame can finish before the
  // device's prompt comes up. The inner false ends the idle source after one run; the outer false
  // lets drawing go on.
  m_firstFrame = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        m_firstFrame.disconnect();
        m_afterFirstFrame = SourceHandle::idle([this] {
          afterFirstFrame();
          return false;
        });
        return false;
      },
      false);
}

bool UnlockScreen::usePassword() {
  // Tests whether the optional holds a value, not whether that value is true. With quick unlock
  // available the first call stores false, and that answer stays even if availability changes
  // later; the "Use master password" button or a failure sets it to true.
  if (!m_form.usePassword) m_form.usePassword = !m_vault.state().value().quickUnlockAvailable;
  return *m_form.usePassword;
}

void UnlockScreen::afterFirstFrame() {
  if (!m_vault.state().value().quickUnlockAvailable) return;
  // Runs alongside the quick unlock, so the button's label may change while the device's prompt is
  // already up.
  m_work.spawn(nameQuickUnlock());
  startQuickUnlock();
}

void UnlockScreen::unlockWithPassword() {
  if (m_form.busy) return;
  const SecretText password = m_password.secret(); // shared, not copied
  if (password.empty()) {
    m_form.failure = "Enter your master password to unlock.";
    render();
    return;
  }
  // Set before the task is spawned, so a second submit or click stops at the check above. The same
  // flag makes render() disable the field and the sign-out button.
  m_form.busy = true;
  m_form.failure.reset();
  render();
  m_work.spawn(unlock(password));
}

Task<void> UnlockScreen::unlock(SecretText password) {
  try {
    co_await m_vault.unlock(std::move(password));
  } catch (const std::exception& failure) {
    // A failed attempt also empties the field, so the next one starts from nothing.
    m_form.failure = userMessage(failure);
    m_password.setText("");
  }
  m_form.busy = false;
  render();
}

Task<void> UnlockScreen::nameQuickUnlock() {
  if (!m_localAuthentication) co_return;
  try {
    const std::vector<BiometricKind> kinds = co_await m_localAuthentication->availableBiometrics();
    // With no biometrics listed, the device's check is named after its passcode, and the
    // fingerprint icon is replaced to match.
    if (kinds.empty()) {
      m_form.quickLabel = "Unlock with device passcode";
      m_form.quickIcon = "input-dialpad-symbolic";
      render();
    }
  } catch (const std::exception&) {
    // The label stays as it is.
  }
}

void UnlockScreen::startQuickUnlock() {
  // On the password form it waits for a password unlock to end; nothing runs it twice.
  if (m_form.quickBusy || (usePassword() && m_form.busy)) return;
  m_form.quickBusy = true;
  m_form.failure.reset();
  render();
  m_work.spawn(quickUnlock());
}

Task<void> UnlockScreen::quickUnlock() {
  try {
    // Thrown inside the try so that a null facility takes the same way as any other failure: a
    // message, then the password form.
    if (!m_localAuthentication) throw std::runtime_error("no local authentication facility");
    const bool passed = co_await m_localAuthentication->authenticate("Unlock your Vesk vault");
    // A check that ends with false is not a failure: no message is set, the form stays as it is
    // and the button works again.
    if (passed) co_await m_vault.unlockWithStoredKey();
  } catch (const std::exception& failure) {
    m_form.failure = userMessage(failure);
    // render() gives the banner its text on the password form alone; without this switch the
    // failure would be stored but not seen.
    m_form.usePassword = true;
  }
  m_form.quickBusy = false;
  render();
}

void UnlockScreen::askToSignOut() {
  if (!m_form.busy && !m_form.signingOut) m_work.spawn(signOut());
}

Task<void> UnlockScreen::signOut() {
  // What this device changed and the server does not have yet goes first; what cannot go is
  // named in the question. A failure on the way is shown, and the button works again.
  m_form.signingOut = true;
  render();
  try {
    const std::size_t unsent = co_await m_vault.sendPendingChanges();
    // Cleared before the question is asked, so the button stops showing its loading state while
    // the dialog is open.
    m_form.signingOut = false;
    render();
    // With 0 unsent the plain message is used; with 3, unsentChangesWarning(3) comes first and the
    // rest of the text speaks of everything else.
    const std::string message =
        unsent == 0 ? std::string(kSignOutMessage)
                    : unsentChangesWarning(unsent) +
                          " Everything else stays on the sync server, and signing in again "
                          "restores it.";
    ConfirmOptions question{.title = "Sign out of this device?",
                            .message = message,
                            .confirmLabel = "Sign out",
                            .destructive = true};
    const bool confirmed = co_await confirmAction(*this, std::move(question));
    // Declining falls through to the end: the vault stays on the device, though the pending
    // changes have been sent by then.
    if (confirmed) co_await m_vault.signOut();
  } catch (const std::exception& failure) {
    m_form.failure = userMessage(failure);
    m_form.usePassword = true;
  }
  m_form.signingOut = false;
  render();
}

void UnlockScreen::render() {
  // Asked first, since this call may decide and store which form is shown; the lines below all use
  // the one answer.
  const bool password = usePassword();
  const bool quickAvailable = m_vault.state().value().quickUnlockAvailable;
  m_scaffold.setTitle(password ? "Unlock" : "Vesk is locked");
  m_banner.present(password ? m_form.failure : std::nullopt);
  m_password.set_visible(password);
  m_password.setEnabled(!m_form.busy);
  m_unlock.set_visible(password);
  m_unlock.setLoading(m_form.busy);
  // The quick form always has this button. The password form has it beside "Unlock" when a quick
  // unlock is available, and then as the secondary choice.
  m_quick.set_visible(!password || quickAvailable);
  m_quick.setLabel(m_form.quickLabel);
  m_quick.setLeadingIcon(m_form.quickIcon);
  m_quick.setVariant(password ? GButtonVariant::secondary : GButtonVariant::primary);
  // Matches the check in startQuickUnlock(): on the password form either kind of unlock disables
  // the button, on the quick form just its own.
  m_quick.setEnabledFlag(password ? !m_form.busy && !m_form.quickBusy : !m_form.quickBusy);
  m_usePassword.set_visible(!password);
  m_offlineNote.set_visible(password);
  m_signOut.setEnabledFlag(!m_form.busy);
  m_signOut.setLoading(m_form.signingOut);
}

} // namespace vesk
