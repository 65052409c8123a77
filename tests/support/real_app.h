#pragma once

#include "app/app.h"
#include "app/engine/view.h"
#include "app/platform/local_authentication.h"
#include "tests/support/sync_server.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace vesk::testing {

constexpr char kAccountEmail[] = "ada@example.com";
constexpr char kAccountPassword[] = "correct horse battery staple";

// The app in a window of the given width, as the launcher makes it (its view, its real
// plug-ins, this process's data folder), after this device's settings name the test's server.
class RealApp {
public:
  RealApp(const SyncServer& server, int width = 1100, const char* theme = "light",
          std::unique_ptr<LocalAuthentication> localAuthentication = nullptr);
  RealApp(const std::string& serverUrl, int width = 1100, const char* theme = "light",
          std::unique_ptr<LocalAuthentication> localAuthentication = nullptr);
  ~RealApp();
  RealApp(const RealApp&) = delete;
  RealApp& operator=(const RealApp&) = delete;

  GtkWidget* window() const { return m_window; }
  VeskApp* app() const;
  const VaultState& state() const { return app()->vault().state().value(); }

  GtkWidget* button(const std::string& name) const;
  void press(const std::string& name);
  bool shows(const std::string& text) const;
  // The text entry of the field labelled label.
  GtkWidget* field(const std::string& label) const;
  void type(const std::string& label, const std::string& text);
  std::string text(const std::string& label) const;
  bool waitFor(const std::function<bool()>& condition);
  void screenshot(const std::string& name);

  // Signs in with the account's e-mail and master password from the welcome page (or unlocks
  // with the password, when this device is signed in already), and waits for the shell.
  void signIn();
  // Whether the vault is open and a destination's screen shows.
  bool shellShown() const;

private:
  GtkWidget* m_window;
  VeskView* m_view;
};

// The current time in milliseconds, for repositories that tests make.
std::int64_t realNow();

// An account made by another device of this test, with one snippet, so the app can sign in.
void makeAccount(const SyncServer& server);

} // namespace vesk::testing
