#include "app/app.h"

#include "app/build_info.h"
#include "app/core/app_paths.h"
#include "app/core/terminal/serial_port_list.h"
#include "app/design/brightness.h"
#include "app/design/content_scaffold.h"
#include "app/design/theme.h"
#include "app/features/hosts/host_editor.h"
#include "app/features/hosts/hosts_screen.h"
#include "app/features/hosts/ssh_config_export.h"
#include "app/features/hosts/ssh_config_import_sheet.h"
#include "app/features/recordings/recordings_sheet.h"
#include "app/features/sessions/sessions_screen.h"
#include "app/features/shell/app_shell.h"
#include "app/features/trust/known_hosts_import.h"
#include "app/features/vault/vault_screen.h"

#include <glib.h>
#include <gtkmm/settings.h>

#include <chrono>

namespace vesk {
namespace {

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

VaultRepository::Environment environmentFor(PlatformRegistry& platform) {
  return VaultRepository::Environment{.dataDirectory = dataDirectory(),
                                      .secureStorage = platform.secureStorage(),
                                      .defaultServerUrl = build::kDefaultServerUrl,
                                      .now = nowMs,
                                      .deviceName = g_get_host_name()};
}

// A destination whose screen comes later: its title row over an empty body.
std::unique_ptr<Gtk::Widget> destinationPage(ShellDestination destination) {
  auto page = std::make_unique<design::ContentScaffold>(lookOf(destination).label);
  page->show_all();
  return page;
}

} // namespace

VeskApp::VeskApp(PlatformRegistry& platform)
    : m_platform(platform), m_vault(std::make_unique<VaultRepository>(environmentFor(platform))),
      m_ssh(nowMs), m_hostConnector(*m_vault, m_ssh, platform, nowMs),
      m_hostProbe(*m_vault, m_ssh, nowMs), m_recordings(*m_vault, LocalStore().recordingsDir()),
      m_history(*m_vault, LocalStore()),
      m_sessions(SessionManager::defaultLocalShell(), &m_hostConnector) {
  m_sessions.recordWith(m_recordings, [this] { return m_terminalPrefs.current().recordSessions; });
  m_sessions.rememberWith(m_history);
  m_followTheme = m_themeMode.mode().subscribe([this](ThemeMode) { followTheme(); });
  // In the system mode a change of the desktop's preference shows at once too.
  const Glib::RefPtr<Gtk::Settings> desktop = Gtk::Settings::get_default();
  m_followDesktop[0] = ScopedConnection(
      desktop->property_gtk_application_prefer_dark_theme().signal_changed().connect(
          [this] { followTheme(); }));
  m_followDesktop[1] = ScopedConnection(
      desktop->property_gtk_theme_name().signal_changed().connect([this] { followTheme(); }));
  m_screens.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  m_screens.set_transition_duration(
      static_cast<guint>(design::motionOf(design::motion::statusChange).count()));
  m_screens.add(m_starting, "starting");
  m_screens.set_visible_child("starting");
  add(m_screens);
  add_overlay(m_fade);
  set_overlay_pass_through(m_fade, true);
  m_status = m_vault->state().subscribe([this](const VaultState& state) {
    if (state.status != VaultStatus::starting && !m_gate) showGate();
  });
  m_firstFrame = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        m_firstFrame.disconnect();
        afterFirstFrame();
        return false;
      },
      true);
  show_all();
}

VeskApp::~VeskApp() {
  // Screens go before the repository they watch.
  if (m_gate) m_screens.remove(*m_gate);
  m_gate.reset();
}

void VeskApp::followTheme() {
  const design::Brightness brightness =
      brightnessFor(m_themeMode.mode().value(), design::desktopBrightness());
  if (brightness != m_style.brightness()) {
    m_fade.begin(m_screens, design::motionOf(design::motion::statusChange));
  }
  m_style.apply(brightness);
}

// The start-up work of the root, each without waiting for the others.
void VeskApp::afterFirstFrame() {
  m_startup.spawn(m_vault->bootstrap());
  m_startup.spawn(m_themeMode.load());
  m_startup.spawn(m_terminalPrefs.load());
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    m_windowClosing = ScopedConnection(window->signal_delete_event().connect(
        [this, window](GdkEventAny*) { return holdCloseForWrites(*window); }, false));
  }
}

bool VeskApp::holdCloseForWrites(Gtk::Window& window) {
  if (m_writesFinished || (!m_sessions.recording() && !m_history.savePending())) return false;
  m_writesFinished = true; // asked once: a second close while they finish goes through
  m_startup.spawn(finishWritesThenClose(window));
  return true;
}

Task<void> VeskApp::finishWritesThenClose(Gtk::Window& window) {
  co_await m_sessions.finishRecordings();
  co_await m_history.saveIfPending();
  // Closed from the loop, not from inside this task: closing the window ends the app and the
  // scope this task runs in.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer held) {
        gtk_window_close(GTK_WINDOW(held));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window.gobj()), g_object_unref);
}

void VeskApp::openRecordings() {
  m_edits.spawn(showRecordings(
      *this, RecordingsContext{.recordings = m_recordings,
                               .prefs = m_terminalPrefs,
                               .platform = m_platform,
                               .brightness = [this] { return m_style.brightness(); }}));
}

std::unique_ptr<Gtk::Widget> VeskApp::makeShell() {
  AppShell::Screens screens;
  screens[0] = std::make_unique<HostsScreen>(
      *m_vault, m_navigation,
      HostsScreenActions{
          .openTerminal = [this](const VaultItem& host) { m_sessions.openTerminal(host); },
          .openFiles = [this](const VaultItem& host) { m_sessions.openFiles(host); },
          .openLocal = [this] { m_sessions.openLocal(); },
          .editHost =
              [this](const std::optional<VaultItem>& host) { m_edits.spawn(editHost(host)); },
          .importConfig =
              [this] { m_edits.spawn(showSshConfigImport(*this, *m_vault, m_platform)); },
          .exportConfig =
              [this] { m_edits.spawn(exportSshConfigFile(*this, *m_vault, m_platform)); }});
  screens[1] = std::make_unique<SessionsScreen>(
      SessionViewContext{.sessions = m_sessions,
                         .platform = m_platform,
                         .prefs = m_terminalPrefs,
                         .brightness = [this] { return m_style.brightness(); }},
      m_navigation);
  screens[2] = std::make_unique<VaultScreen>(
      *m_vault, [this] { m_edits.spawn(importKnownHosts(*this, *m_vault, m_platform, nowMs())); });
  for (std::size_t i = 3; i < screens.size(); ++i) {
    screens[i] = destinationPage(kShellDestinations[i]);
  }
  auto shell = std::make_unique<AppShell>(*m_vault, m_navigation, std::move(screens));
  // The hosts screen shows first: hosts it cannot mark yet are asked what they run.
  m_probes.spawn(m_hostProbe.probeUnidentified());
  AppShell* counted = shell.get();
  shell->keep(m_sessions.sessions().subscribe([counted](const std::vector<SessionState>& open) {
    counted->setSessionCount(static_cast<int>(open.size()));
  }));
  return shell;
}

Task<void> VeskApp::editHost(std::optional<VaultItem> host) {
  HostEditorContext context{.vault = *m_vault,
                            .owner = *this,
                            .saves = m_edits,
                            .serialPorts = listSerialPorts(m_platform.serialPorts()),
                            .probe = [this](const std::string& hostId, bool force) {
                              m_probes.spawn(
                                  [](HostProbe& probe, std::string id, bool again) -> Task<void> {
                                    co_await probe.probe(std::move(id), again);
                                  }(m_hostProbe, hostId, force));
                            }};
  co_await showHostEditor(*this, std::move(context), std::move(host));
}

void VeskApp::showGate() {
  m_gate = std::make_unique<AuthGate>(
      *m_vault, m_platform, [this] { return m_style.brightness(); },
      [this] { return makeShell(); });
  m_screens.add(*m_gate, "gate");
  m_gate->show();
  m_screens.set_visible_child("gate");
}

} // namespace vesk
