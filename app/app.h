#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/core/state/shell_destination.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/overlay_host.h"
#include "app/design/theme_fade.h"
#include "app/design/theme_style.h"
#include "app/features/auth/auth_gate.h"
#include "app/features/history/command_history.h"
#include "app/features/hosts/host_probe.h"
#include "app/features/recordings/recordings.h"
#include "app/features/sessions/session_manager.h"
#include "app/features/sessions/vault_host_connector.h"
#include "app/features/settings/settings_controller.h"
#include "app/features/settings/terminal_prefs.h"
#include "app/platform/platform_registry.h"
#include "app/starting_view.h"

#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <memory>

namespace vesk {

// The root of the application's widgets, and the layer for what shows above the screens. It
// owns the vault repository, follows the theme mode, starts the repository and loads the stored
// preferences after its first frame, and shows the starting view until the vault's status is
// known, then the gate.
class VeskApp : public design::OverlayHost {
public:
  explicit VeskApp(PlatformRegistry& platform);
  ~VeskApp() override;

  VaultRepository& vault() { return *m_vault; }
  ThemeModeController& themeMode() { return m_themeMode; }
  ShellNavigation& navigation() { return m_navigation; }
  SessionManager& sessions() { return m_sessions; }
  TerminalPrefsController& terminalPrefs() { return m_terminalPrefs; }
  Recordings& recordings() { return m_recordings; }
  CommandHistory& history() { return m_history; }
  // Shows the recordings sheet over the app (from the terminal settings).
  void openRecordings();

private:
  void followTheme();
  void afterFirstFrame();
  // Holds the window's closing until the recordings have written what they hold and the command
  // history is saved.
  bool holdCloseForWrites(Gtk::Window& window);
  Task<void> finishWritesThenClose(Gtk::Window& window);
  void showGate();
  std::unique_ptr<Gtk::Widget> makeShell();
  Task<void> editHost(std::optional<VaultItem> host);

  PlatformRegistry& m_platform;
  design::ThemeStyle m_style;
  ThemeModeController m_themeMode;
  TerminalPrefsController m_terminalPrefs;
  std::unique_ptr<VaultRepository> m_vault;
  ShellNavigation m_navigation{ShellDestination::hosts};
  SshService m_ssh;
  VaultHostConnector m_hostConnector; // before the sessions, whose connects use it
  HostProbe m_hostProbe;
  Recordings m_recordings;   // before the sessions, which record into it
  CommandHistory m_history; // before the sessions, which remember commands in it
  // Sessions live as long as the app: also while the vault is locked and the shell is gone.
  SessionManager m_sessions;
  Gtk::Stack m_screens;
  design::ThemeFade m_fade;
  StartingView m_starting;
  std::unique_ptr<AuthGate> m_gate;
  ScopedConnection m_followTheme;
  ScopedConnection m_followDesktop[2];
  ScopedConnection m_status;
  sigc::connection m_firstFrame;
  ScopedConnection m_windowClosing;
  bool m_writesFinished = false;
  TaskScope
      m_edits; // the host editor's and the recordings' sheets, and the saves that outlive them
  TaskScope m_probes;  // OS probes of saved hosts
  TaskScope m_startup; // last: its tasks end before what they use
};

} // namespace vesk
