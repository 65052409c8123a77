#pragma once

#include "app/core/scoped_connection.h"
#include "app/core/source_handle.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/brightness.h"
#include "app/platform/platform_registry.h"

#include <gtkmm/bin.h>

#include <functional>
#include <memory>

namespace vesk {

// Chooses what the vault's status calls for: the signed-out pages, the unlock screen, or the
// shell once the vault is open. Each change of status makes a fresh screen.
class AuthGate : public Gtk::Bin {
public:
  using MakeShell = std::function<std::unique_ptr<Gtk::Widget>()>;
  AuthGate(VaultRepository& vault, PlatformRegistry& platform,
           std::function<design::Brightness()> brightness, MakeShell makeShell);

private:
  enum class Screen { signedOut, locked, unlocked };
  void showScreen(Screen screen);

  VaultRepository& m_vault;
  PlatformRegistry& m_platform;
  std::function<design::Brightness()> m_brightness;
  MakeShell m_makeShell;
  std::optional<Screen> m_shown;
  std::unique_ptr<Gtk::Widget> m_screen;
  sigc::connection m_firstFrame;
  SourceHandle m_switch;
  SourceHandle m_dropFocus;
  ScopedConnection m_status;
};

} // namespace vesk
