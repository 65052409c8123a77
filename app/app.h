#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"
#include "app/features/settings/settings_controller.h"
#include "app/features/settings/terminal_prefs.h"
#include "app/starting_view.h"

#include <gtkmm/stack.h>

namespace vesk {

// The root of the application's widgets, and the layer for what shows above the screens. It
// follows the theme mode, loads the stored preferences after its first frame, and shows the
// starting view until the vault's status is known.
class VeskApp : public design::OverlayHost {
public:
  VeskApp();

private:
  void afterFirstFrame();

  design::ThemeStyle m_style;
  ThemeModeController m_themeMode;
  TerminalPrefsController m_terminalPrefs;
  Gtk::Stack m_screens;
  StartingView m_starting;
  ScopedConnection m_followTheme;
  sigc::connection m_firstFrame;
  TaskScope m_startup; // last: its tasks end before what they use
};

} // namespace vesk
