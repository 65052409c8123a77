/*
 * Drives the whole signed-in app through its hosts screen, so a test can save a vault item, press
 * a host's button and follow the session that appears. Opening a session yields its id, and the
 * other helpers take that id and look the session up again on each call. Waiting is done by
 * running the main loop until a condition holds or a time limit passes.
 */
#pragma once

#include "app/features/sessions/session_manager.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/real_app.h"
#include "tests/support/run_loop.h"
#include "tests/support/sync_server.h"
#include "tests/support/ui_input.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <string>

namespace vesk::testing {

// The signed-in app of an account made for the test, on the hosts screen.
class HostsApp {
public:
  // The comma expression sets up gtkmm and makes the account before the app is constructed, then
  // passes the server on.
  explicit HostsApp(const SyncServer& server, int width = 1100, const char* theme = "light")
      : m_app((Gtk::Main::init_gtkmm_internals(), makeAccount(server), server), width, theme) {
    m_app.signIn();
  }

  RealApp& app() { return m_app; }
  SessionManager& sessions() { return m_app.app()->sessions(); }
  VaultRepository& vault() { return m_app.app()->vault(); }
  std::string save(VaultPayload payload) {
    const std::string id = runUntilDone(vault().saveItem(std::move(payload)));
    settle();
    return id;
  }
  // Presses the host's "Connect" on the hosts screen and gives the session it opened.
  std::string connect(const std::string& name) { return openWith("Connect to " + name); }
  // Presses the host's "Browse files" and gives the files session it opened.
  std::string browseFiles(const std::string& name) { return openWith("Browse files on " + name); }
  // A session that is gone reads as closed, so reaches(id, closed) also succeeds once it has been
  // removed.
  SessionPhase phase(const std::string& id) {
    const SessionState* session = sessions().byId(id);
    return session ? session->phase : SessionPhase::closed;
  }
  bool reaches(const std::string& id, SessionPhase wanted) {
    return runLoopUntil([&] { return phase(id) == wanted; }, std::chrono::seconds(20));
  }
  // The session must exist and already have a terminal; wait with shows first.
  void typeInto(const std::string& id, const std::string& line) {
    typeLine(sessions().byId(id)->terminal->widget(), line);
  }
  bool shows(const std::string& id, const std::string& text) {
    return runLoopUntil(
        [&] {
          const SessionState* session = sessions().byId(id);
          return session && session->terminal &&
                 terminalText(*session->terminal).find(text) != std::string::npos;
        },
        std::chrono::seconds(10));
  }
  const HostPayload& host(const std::string& id) {
    return std::get<HostPayload>(m_app.state().byId(id)->payload);
  }

private:
  std::string openWith(const std::string& button) {
    m_app.app()->navigation().set(ShellDestination::hosts);
    settle();
    // The new session is recognised by the count growing by one, and is then taken from the end of
    // the list.
    const std::size_t before = sessions().sessions().value().size();
    m_app.press(button);
    EXPECT_TRUE(m_app.waitFor([&] { return sessions().sessions().value().size() == before + 1; }));
    return sessions().sessions().value().back().id;
  }

  RealApp m_app;
};

} // namespace vesk::testing
