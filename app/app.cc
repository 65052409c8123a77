#include "app/app.h"

#include "app/design/brightness.h"

namespace vesk {

VeskApp::VeskApp() {
  m_followTheme = m_themeMode.mode().subscribe([this](ThemeMode mode) {
    m_style.apply(brightnessFor(mode, design::desktopBrightness()));
  });
  m_screens.add(m_starting, "starting");
  m_screens.set_visible_child("starting");
  add(m_screens);
  m_firstFrame = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        m_firstFrame.disconnect();
        afterFirstFrame();
        return false;
      },
      true);
  show_all();
}

// The start-up work of the root, each without waiting for the other.
void VeskApp::afterFirstFrame() {
  m_startup.spawn(m_themeMode.load());
  m_startup.spawn(m_terminalPrefs.load());
}

} // namespace vesk
