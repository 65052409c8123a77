#include "app/features/auth/auth_gate.h"

#include "app/features/auth/signed_out_flow.h"
#include "app/features/auth/unlock_screen.h"

#include <gtkmm/window.h>

namespace vesk {

AuthGate::AuthGate(VaultRepository& vault, PlatformRegistry& platform,
                   std::function<design::Brightness()> brightness, MakeShell makeShell)
    : m_vault(vault), m_platform(platform), m_brightness(std::move(brightness)),
      m_makeShell(std::move(makeShell)) {
  m_status = vault.state().subscribe([this](const VaultState& state) {
    const Screen wanted = state.status == VaultStatus::unlocked ? Screen::unlocked
                          : state.status == VaultStatus::locked ? Screen::locked
                                                                : Screen::signedOut;
    if (wanted == m_shown) return;
    m_shown = wanted;
    if (!m_screen) {
      showScreen(wanted);
      return;
    }
    // Not while the state is being published: the screen that asked for the change may still
    // be running its step.
    m_switch = SourceHandle::idle([this, wanted] {
      showScreen(wanted);
      return false;
    });
  });
  // For the start-up benchmark, which waits for this line.
  m_firstFrame = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        m_firstFrame.disconnect();
        g_debug("The gate drew its first frame.");
        return false;
      },
      false);
}

void AuthGate::showScreen(Screen screen) {
  std::unique_ptr<Gtk::Widget> previous = std::move(m_screen);
  if (previous) remove();
  switch (screen) {
  case Screen::signedOut:
    m_screen = std::make_unique<SignedOutFlow>(m_vault, m_platform.webViews(), m_brightness);
    break;
  case Screen::locked:
    m_screen = std::make_unique<UnlockScreen>(m_vault, m_platform.localAuthentication());
    break;
  case Screen::unlocked:
    m_screen = m_makeShell();
    // Once the shell is drawn, no field of the screens before keeps the keyboard focus.
    m_dropFocus = SourceHandle::idle([this] {
      if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
      return false;
    });
    break;
  }
  add(*m_screen);
  m_screen->show();
}

} // namespace vesk
