// The signed-out pages, sign-in and unlock, in the real app as the launcher builds it (its view,
// its real plug-ins, its own data folder) against a real vesk-sync, driven with real input.
#include "app/app.h"
#include "app/core/async/task_scope.h"
#include "app/core/app_paths.h"
#include "app/core/storage/local_store.h"
#include "app/design/tokens.h"
#include "app/engine/view.h"
#include "app/platform/plugin_registrar.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/webview/webview_plugin.h"
#include "tests/support/plugin_registration.h"
#include "tests/support/real_app.h"
#include "tests/support/secret_service.h"
#include "tests/support/freed_memory.h"
#include "tests/support/run_loop.h"
#include "tests/support/screenshot.h"
#include "tests/support/script_server.h"
#include "tests/support/sync_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <deque>
#include <filesystem>
#include <sys/stat.h>

// WebKitGTK comes from a module loaded when the first web view opens; GCC 12's LeakSanitizer
// crashes walking the thread-local storage of such modules, so this program's leak check leaves
// thread-local storage out.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::runUntilDone;

constexpr const char* kEmail = testing::kAccountEmail;
constexpr const char* kPassword = testing::kAccountPassword;
using App = testing::RealApp;
using testing::makeAccount;
using testing::realNow;

mode_t modeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(AuthUiTest, SignInOnASecondDeviceThenLockUnlockAndSignOut) {
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server;
  makeAccount(server);
  App app(server);
  ASSERT_TRUE(app.shows("SSH, SFTP, and a vault that syncs"));
  app.screenshot("welcome-wide");
  app.press("Sign in");
  ASSERT_TRUE(app.shows("Your master password unlocks the vault on this device."));

  // Nothing typed: both fields say so, and nothing is asked of the server.
  const std::size_t requests = server.log().size();
  app.press("Sign in");
  EXPECT_TRUE(app.shows("Enter the email for your account."));
  EXPECT_TRUE(app.shows("Enter your master password."));
  testing::runLoopUntil([] { return false; }, 300ms); // a request would be logged by now
  EXPECT_EQ(server.log().size(), requests);
  app.screenshot("sign-in-errors");

  // A wrong password: the server's refusal in the banner, the fields kept.
  app.type("Email", kEmail);
  app.type("Master password", "not the password");
  app.press("Sign in");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Sign in did not complete"); }));
  EXPECT_TRUE(app.shows("That e-mail address or master password is not right."));
  EXPECT_EQ(app.text("Email"), kEmail);
  app.screenshot("sign-in-refused");

  // The right one opens the vault, with the other device's item.
  GtkWidget* password = app.field("Master password");
  gtk_entry_set_text(GTK_ENTRY(password), "");
  app.type("Master password", kPassword);
  testing::pressKey(password, GDK_KEY_Return);
  ASSERT_TRUE(app.waitFor([&] { return app.state().status == VaultStatus::unlocked; }));
  ASSERT_TRUE(app.waitFor([&] { return !app.state().syncing; }));
  EXPECT_EQ(app.state().live().size(), 1u);
  EXPECT_EQ(modeOf(dataDirectory() + "/account.json"), 0600u);
  EXPECT_EQ(modeOf(dataDirectory() + "/vault.json"), 0600u);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(app.window())), nullptr);

  // Locked: the e-mail, and the password's checks.
  app.app()->vault().lock();
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Unlock") && app.shows(kEmail); }));
  app.press("Unlock");
  EXPECT_TRUE(app.shows("Enter your master password to unlock."));
  app.type("Master password", "wrong");
  app.press("Unlock");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("That master password did not unlock this vault."); }));
  EXPECT_EQ(app.text("Master password"), "");
  app.screenshot("unlock-wrong");
  app.type("Master password", kPassword);
  app.press("Unlock");
  ASSERT_TRUE(app.waitFor([&] { return app.state().status == VaultStatus::unlocked; }));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(app.window())), nullptr);

  // Sign out from the unlock screen: cancelled, nothing changes; confirmed, the welcome page.
  app.app()->vault().lock();
  ASSERT_TRUE(app.waitFor([&] { return app.button("Sign out of this device") != nullptr; }));
  app.press("Sign out of this device");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Sign out of this device?"); }));
  EXPECT_TRUE(app.shows("The offline copy of the vault is removed from this device. Everything "
                        "stays on the sync server, and signing in again restores it."));
  app.screenshot("sign-out-question");
  app.press("Cancel");
  ASSERT_TRUE(app.waitFor([&] { return !app.shows("Sign out of this device?"); }));
  testing::runLoopUntil([] { return false; }, 300ms);
  EXPECT_EQ(app.state().status, VaultStatus::locked);
  EXPECT_TRUE(std::filesystem::exists(dataDirectory() + "/vault.json"));
  app.press("Sign out of this device");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Sign out of this device?"); }));
  app.press("Sign out");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("SSH, SFTP, and a vault that syncs"); }));
  EXPECT_FALSE(std::filesystem::exists(dataDirectory() + "/vault.json"));
}

// A shell whose page puts the keyboard focus in a field as soon as it is on screen, as a
// screen with a search field might.
class FocusingShell : public Gtk::Box {
public:
  FocusingShell() {
    add(m_field);
    m_field.signal_map().connect([this] { m_field.grab_focus(); });
    show_all();
  }

private:
  Gtk::Entry m_field;
};

// The shell's "Lock" locks; unlocking opens the shell on the destination that was current.
TEST(AuthUiTest, LockFromTheShellAndUnlockBackToTheSameDestination) {
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server;
  makeAccount(server);
  App app(server);
  app.press("Sign in");
  app.type("Email", kEmail);
  app.type("Master password", kPassword);
  app.press("Sign in");
  ASSERT_TRUE(app.waitFor([&] { return app.button("Lock") != nullptr; }));
  GtkWidget* vault = testing::findWidget(app.window(), [](GtkWidget* widget) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return gtk_widget_get_mapped(widget) && name && std::string(name) == "Vault" &&
           gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-nav-item");
  });
  ASSERT_NE(vault, nullptr);
  testing::click(vault);
  EXPECT_EQ(app.app()->navigation().value(), ShellDestination::vault);

  app.press("Lock");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Unlock") && app.shows(kEmail); }));
  EXPECT_EQ(app.state().status, VaultStatus::locked);
  app.type("Master password", kPassword);
  app.press("Unlock");
  ASSERT_TRUE(app.waitFor([&] { return app.button("Lock") != nullptr; }));
  EXPECT_EQ(app.app()->navigation().value(), ShellDestination::vault);
  GtkWidget* title = testing::findWidget(app.window(), [](GtkWidget* widget) {
    return GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) &&
           gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-page-title");
  });
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(title)), "Vault"); // the page on screen
}

// The master password, typed and sent, is never left behind in freed memory: the field keeps it
// in wiped memory and the screen hands that on.
TEST(AuthUiTest, AMasterPasswordTypedAndSentLeavesNoCopyInFreedMemory) {
  if (!testing::FreedMemoryWatch::available()) GTEST_SKIP() << "needs AddressSanitizer";
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server;
  makeAccount(server);
  App app(server);
  app.press("Sign in");
  app.type("Email", kEmail);
  const std::vector<std::string> secrets{kPassword};
  {
    testing::FreedMemoryWatch watch(secrets);
    app.type("Master password", secrets[0]);
    app.press("Sign in");
    ASSERT_TRUE(app.waitFor([&] { return app.button("Lock") != nullptr; }));
    EXPECT_EQ(watch.sightings(), 0);
  }
}

TEST(AuthUiTest, NoFieldKeepsTheFocusOnceTheShellShows) {
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server;
  testing::TempDir folder;
  VaultRepository vault(VaultRepository::Environment{.dataDirectory = folder.path(),
                                                     .defaultServerUrl = server.url(),
                                                     .now = realNow,
                                                     .deviceName = "this"});
  runUntilDone(vault.bootstrap());
  runUntilDone(vault.registerAccount(kEmail, SecretText(kPassword), ""));
  vault.lock();
  PlatformRegistry platform;
  Gtk::Window window;
  AuthGate gate(vault, platform, [] { return design::Brightness::light; },
                [] { return std::make_unique<FocusingShell>(); });
  window.add(gate);
  window.show_all();
  ASSERT_TRUE(testing::runLoopUntil([&] { return testing::findVisibleLabel(
                                                     GTK_WIDGET(window.gobj()), "Unlock"); }));
  runUntilDone(vault.unlock(SecretText(kPassword)));
  ASSERT_TRUE(testing::runLoopUntil([&] {
    return testing::findWidget(GTK_WIDGET(window.gobj()), [](GtkWidget* widget) {
             return GTK_IS_ENTRY(widget) && gtk_widget_get_mapped(widget);
           }) != nullptr;
  }));
  testing::settle();
  EXPECT_EQ(window.get_focus(), nullptr);
}

// In the system mode the app follows the desktop's light or dark preference as it changes.
TEST(AuthUiTest, TheSystemModeFollowsTheDesktop) {
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server;
  App app(server, 1100, "system");
  GtkWidget* page = testing::findWidget(app.window(), [](GtkWidget* widget) {
    return gtk_widget_get_mapped(widget) &&
           gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-page");
  });
  ASSERT_NE(page, nullptr);
  GtkSettings* desktop = gtk_settings_get_default();
  g_object_set(desktop, "gtk-enable-animations", FALSE, "gtk-theme-name", "Adwaita",
               "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_EQ(testing::backgroundOf(page), design::VeskColors::light().background);
  g_object_set(desktop, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_EQ(testing::backgroundOf(page), design::VeskColors::dark().background);
  g_object_set(desktop, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_EQ(testing::backgroundOf(page), design::VeskColors::light().background);
}

// While a sign-in runs, nothing on the page can start another or leave it.
TEST(AuthUiTest, WhileSigningInTheFormIsBusy) {
  Gtk::Main::init_gtkmm_internals();
  testing::ScriptServer server;
  server.on("POST", "/api/v1/auth/prelogin",
            testing::ScriptServer::Reply{.status = 401,
                                         .body = R"({"error": {"message": "No such account."}})",
                                         .delay = 2s});
  App app(server.url());
  app.press("Sign in");
  app.type("Email", kEmail);
  app.type("Master password", "  spaces count  ");
  app.press("Sign in");
  EXPECT_TRUE(app.shows("Unlocking the vault"));
  EXPECT_FALSE(gtk_widget_is_sensitive(app.field("Email")));
  EXPECT_FALSE(gtk_widget_is_sensitive(app.field("Master password")));
  EXPECT_EQ(app.button("Back"), nullptr);
  EXPECT_FALSE(testing::hasAccessibleState(app.button("Change sync server"), ATK_STATE_ENABLED));
  testing::pressKey(app.field("Master password"), GDK_KEY_Return);
  ASSERT_TRUE(app.waitFor([&] { return app.shows("No such account."); }));
  EXPECT_EQ(server.count("POST", "/api/v1/auth/prelogin"), 1);
  EXPECT_TRUE(gtk_widget_is_sensitive(app.field("Email")));
  EXPECT_NE(app.button("Back"), nullptr);
}

TEST(AuthUiTest, ChangeSyncServerChecksTheAddressAndKeepsTheForm) {
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server;
  App app(server, 600);
  app.press("Sign in");
  app.press("Change sync server");
  ASSERT_NE(app.field("Sync server"), nullptr);
  EXPECT_EQ(app.text("Sync server"), server.url());
  gtk_entry_set_text(GTK_ENTRY(app.field("Sync server")), "");
  app.type("Sync server", "ftp://x");
  app.press("Save");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Enter an address starting with https://."); }));
  EXPECT_NE(app.field("Sync server"), nullptr);
  app.screenshot("server-field-compact");
  gtk_entry_set_text(GTK_ENTRY(app.field("Sync server")), "");
  app.type("Sync server", "http://127.0.0.1:9/");
  app.press("Save");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Server address updated."); }));
  EXPECT_EQ(app.state().serverUrl, "http://127.0.0.1:9");

  // The next sign-in goes to that address: nothing answers there.
  app.type("Email", kEmail);
  app.type("Master password", kPassword);
  app.press("Sign in");
  ASSERT_TRUE(app.waitFor([&] {
    return app.shows("Vesk could not reach the sync server. Your vault is still available offline.");
  }));
}

// A new account: the e-mail, the code the server sent, a master password that must be long
// enough, typed twice, and acknowledged; the vault then opens.
TEST(AuthUiTest, ANewUserCreatesAnAccountWithTheEmailedCode) {
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server(testing::SyncServer::Options{.requireEmailVerification = true});
  App app(server);
  app.press("Create an account");
  app.type("Email", "ada@example");
  app.press("Send code");
  EXPECT_TRUE(app.shows("Enter an email address like you@example.com."));
  gtk_entry_set_text(GTK_ENTRY(app.field("Email")), "");
  app.type("Email", kEmail);
  app.press("Send code");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Enter the code"); }));
  EXPECT_TRUE(app.shows("Sent to ada@example.com. It stops working in 10 minutes."));
  app.screenshot("register-code");
  app.type("Six-digit code", "12a45");
  EXPECT_EQ(app.text("Six-digit code"), "1245"); // digits only
  app.press("Confirm code");
  EXPECT_TRUE(app.shows("Enter the six digits from the email."));
  gtk_entry_set_text(GTK_ENTRY(app.field("Six-digit code")), "");
  app.type("Six-digit code", server.lastCodeFor(kEmail));
  app.press("Confirm code");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Choose a master password"); }));
  // Back goes a step at a time; the code already confirmed is kept.
  app.press("Back");
  EXPECT_TRUE(app.shows("Enter the code"));
  app.press("Back");
  EXPECT_TRUE(app.shows("Create an account"));
  app.press("Send code");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Enter the code"); }));
  gtk_entry_set_text(GTK_ENTRY(app.field("Six-digit code")), "");
  app.type("Six-digit code", server.lastCodeFor(kEmail));
  testing::pressKey(app.field("Six-digit code"), GDK_KEY_Return);
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Choose a master password"); }));

  // Each new reading of the strength meter is spoken.
  std::vector<std::string> spoken;
  GtkWidget* meterWidget = testing::findWidget(app.window(), [](GtkWidget* widget) {
    return atk_object_get_role(gtk_widget_get_accessible(widget)) == ATK_ROLE_STATUSBAR;
  });
  ASSERT_NE(meterWidget, nullptr);
  AtkObject* meter = gtk_widget_get_accessible(meterWidget);
  const gulong listening = g_signal_connect(
      meter, "announcement", G_CALLBACK(+[](AtkObject*, gchar* text, gpointer heard) {
        static_cast<std::vector<std::string>*>(heard)->push_back(text);
      }),
      &spoken);
  app.type("Master password", "short");
  EXPECT_TRUE(app.shows("Too short"));
  ASSERT_FALSE(spoken.empty());
  EXPECT_EQ(spoken.back().rfind("Password strength: Too short. ", 0), 0u) << spoken.back();
  g_signal_handler_disconnect(meter, listening);
  // Inactive until acknowledged.
  EXPECT_FALSE(testing::hasAccessibleState(app.button("Create account"), ATK_STATE_ENABLED));
  // The box shows and announces the choice, and a second tap takes it back.
  const char* acknowledgement = "This master password cannot be reset or recovered.";
  GtkWidget* box = testing::findNamed(app.window(), ATK_ROLE_CHECK_BOX, acknowledgement);
  ASSERT_NE(box, nullptr);
  for (const bool checked : {true, false, true}) {
    testing::click(testing::findVisibleLabel(app.window(), acknowledgement));
    EXPECT_EQ(testing::hasAccessibleState(box, ATK_STATE_CHECKED), checked);
    EXPECT_EQ(testing::hasAccessibleState(app.button("Create account"), ATK_STATE_ENABLED),
              checked);
  }
  app.press("Create account");
  EXPECT_TRUE(app.shows("Use at least 10 characters."));
  EXPECT_TRUE(app.shows("Type the same master password in both fields."));
  gtk_entry_set_text(GTK_ENTRY(app.field("Master password")), "");
  app.type("Master password", kPassword);
  EXPECT_TRUE(app.shows("Strong"));
  app.type("Master password again", kPassword);
  app.screenshot("register-password");
  app.press("Create account");
  ASSERT_TRUE(app.waitFor([&] { return app.state().status == VaultStatus::unlocked; }));
  EXPECT_EQ(modeOf(dataDirectory() + "/account.json"), 0600u);
  EXPECT_EQ(modeOf(dataDirectory() + "/vault.json"), 0600u);
}

// The screens for reviewers, in both themes, wide and compact.
TEST(AuthUiTest, ScreensInBothThemesWideAndCompact) {
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server;
  const std::vector<std::pair<const char*, int>> looks{
      {"light", 1100}, {"light", 420}, {"dark", 1100}, {"dark", 420}};
  auto suffixOf = [](const char* theme, int width) {
    return std::string("-") + theme + (width > 840 ? "-wide" : "-compact");
  };
  for (const auto& [theme, width] : looks) {
    const std::string suffix = suffixOf(theme, width);
    App app(server, width, theme);
    app.screenshot("welcome" + suffix);
    app.press("Create an account");
    app.screenshot("register-address" + suffix);
    app.type("Email", "look-" + suffix + "@example.com");
    app.press("Send code"); // this server asks for no code
    ASSERT_TRUE(app.waitFor([&] { return app.shows("Choose a master password"); }));
    app.type("Master password", "a fair password here");
    app.screenshot("register-password" + suffix);
    app.press("Back");
    app.press("Back");
    app.press("Sign in");
    app.screenshot("sign-in" + suffix);
  }
  {
    // This device with an account, for the unlock screen.
    VaultRepository device(VaultRepository::Environment{.dataDirectory = dataDirectory(),
                                                        .defaultServerUrl = server.url(),
                                                        .now = realNow,
                                                        .deviceName = "this"});
    runUntilDone(device.bootstrap());
    runUntilDone(device.registerAccount(kEmail, SecretText(kPassword), ""));
  }
  for (const auto& [theme, width] : looks) {
    App app(server, width, theme);
    ASSERT_TRUE(app.waitFor([&] { return app.shows("Unlock"); }));
    app.screenshot("unlock" + suffixOf(theme, width));
  }
  // Signed out again, against a server that sends a code, for the code step.
  std::filesystem::remove_all(dataDirectory());
  testing::SyncServer verifying(testing::SyncServer::Options{.requireEmailVerification = true});
  for (const auto& [theme, width] : looks) {
    const std::string suffix = suffixOf(theme, width);
    App app(verifying, width, theme);
    app.press("Create an account");
    app.type("Email", "code-" + suffix + "@example.com");
    app.press("Send code");
    ASSERT_TRUE(app.waitFor([&] { return app.shows("Enter the code"); }));
    app.screenshot("register-code" + suffix);
  }
}

// A change of theme fades from the old look to the new over 200 ms; with animations turned off
// on the desktop it is immediate.
TEST(AuthUiTest, AThemeChangeCrossFadesUnlessMotionIsReduced) {
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server;
  App app(server);
  auto fade = [&] {
    return testing::findWidget(app.window(), [](GtkWidget* widget) {
      return dynamic_cast<design::ThemeFade*>(Glib::wrap(widget)) != nullptr;
    });
  };
  ASSERT_NE(fade(), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(fade()));
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
  TaskScope storing;
  storing.spawn(app.app()->themeMode().set(ThemeMode::dark)); // the new mode shows at once
  EXPECT_TRUE(gtk_widget_get_visible(fade()));
  EXPECT_TRUE(testing::runLoopUntil([&] { return !gtk_widget_get_visible(fade()); }, 2s));

  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  runUntilDone(app.app()->themeMode().set(ThemeMode::light));
  EXPECT_FALSE(gtk_widget_get_visible(fade()));
}

// The device's own check, as a test scripts it: the kinds it offers and its next answers (none
// left: it fails).
struct ScriptedCheck : LocalAuthentication {
  std::vector<BiometricKind> kinds;
  std::deque<bool> answers;
  int asked = 0;
  Task<std::vector<BiometricKind>> availableBiometrics() override { co_return kinds; }
  Task<bool> authenticate(std::string reason) override {
    ++asked;
    EXPECT_EQ(reason, "Unlock your Vesk vault");
    if (answers.empty()) throw std::runtime_error("the check is not available");
    const bool answer = answers.front();
    answers.pop_front();
    co_return answer;
  }
};

TEST(AuthUiTest, QuickUnlockAsksTheDeviceAndFallsBackToThePassword) {
  Gtk::Main::init_gtkmm_internals();
  testing::SecretService keyring;
  testing::SyncServer server;
  {
    // This device, signed in earlier with quick unlock turned on.
    PlatformRegistry registry;
    testing::registerPlugin(registry, kVeskSecureStoragePluginName,
                            vesk_secure_storage_plugin_register_with_registrar);
    VaultRepository device(VaultRepository::Environment{.dataDirectory = dataDirectory(),
                                                        .secureStorage = registry.secureStorage(),
                                                        .defaultServerUrl = server.url(),
                                                        .now = realNow,
                                                        .deviceName = "this"});
    runUntilDone(device.bootstrap());
    runUntilDone(device.registerAccount(kEmail, SecretText(kPassword), ""));
    runUntilDone(device.setQuickUnlock(true));
  }
  auto scripted = std::make_unique<ScriptedCheck>();
  ScriptedCheck& check = *scripted;
  check.answers = {false, true}; // cancelled at once, then passed
  App app(server, 1100, "light", std::move(scripted));
  // The prompt comes at once; cancelling it leaves the quick form, its button usable again.
  ASSERT_TRUE(app.waitFor([&] { return check.asked == 1; }));
  EXPECT_TRUE(app.shows("Vesk is locked"));
  EXPECT_TRUE(app.shows("Unlock with device passcode")); // no biometrics on this device
  EXPECT_EQ(app.state().status, VaultStatus::locked);
  app.press("Unlock with device passcode");
  ASSERT_TRUE(app.waitFor([&] { return app.state().status == VaultStatus::unlocked; }));

  // A check that fails shows the password form with the failure.
  app.app()->vault().lock();
  ASSERT_TRUE(app.waitFor([&] { return check.asked == 3; }));
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Vault stayed locked"); }));
  EXPECT_TRUE(app.shows("Something went wrong. Try again."));
  EXPECT_TRUE(app.shows("Unlock"));
  EXPECT_NE(app.field("Master password"), nullptr);
  EXPECT_NE(app.button("Unlock with device passcode"), nullptr);

  // The quick form's looks, each left on it by a cancelled check.
  for (const auto& [theme, width] : {std::pair{"light", 1100}, std::pair{"light", 420},
                                     std::pair{"dark", 1100}, std::pair{"dark", 420}}) {
    auto cancelling = std::make_unique<ScriptedCheck>();
    ScriptedCheck& cancelled = *cancelling;
    cancelling->answers = {false};
    App look(server, width, theme, std::move(cancelling));
    ASSERT_TRUE(look.waitFor([&] { return cancelled.asked == 1; }));
    look.screenshot(std::string("unlock-quick-") + theme + (width > 840 ? "-wide" : "-compact"));
  }
}

// A server that wants a person: its check page opens in a window of its own, a click on its
// button ends it, and the code is sent; closing the window instead says what to do.
// A window as the X server shows it (a web view is drawn there, not by the toolkit's drawing).
void screenshotFromScreen(GtkWindow* window, const std::string& name) {
  const std::string directory = VESK_SCREENSHOT_DIR;
  std::filesystem::create_directories(directory);
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(shown, 0, 0, gdk_window_get_width(shown),
                                                 gdk_window_get_height(shown));
  ASSERT_NE(pixels, nullptr);
  gdk_pixbuf_save(pixels, (directory + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
}

TEST(AuthUiTest, TheHumanCheckRunsInItsOwnWindowBeforeTheCodeIsSent) {
  Gtk::Main::init_gtkmm_internals();
  testing::SyncServer server(testing::SyncServer::Options{.requireEmailVerification = true,
                                                          .requireHumanCheck = true});
  auto checkWindow = [] {
    GtkWindow* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
      if (title && std::string(title) == "Confirm you are a person" &&
          gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        found = GTK_WINDOW(item->data);
      }
    }
    g_list_free(toplevels);
    return found;
  };

  // Closed before it finished (in the dark theme, for its picture).
  {
    App dark(server, 1100, "dark");
    dark.press("Create an account");
    dark.type("Email", kEmail);
    dark.press("Send code");
    ASSERT_TRUE(dark.waitFor([&] { return checkWindow() != nullptr; }));
    ASSERT_TRUE(dark.waitFor([&] { return server.log().find("GET /turnstile") != std::string::npos; }));
    testing::runLoopUntil([] { return false; }, 2s);
    screenshotFromScreen(checkWindow(), "human-check-dark");
    gtk_window_close(checkWindow());
    ASSERT_TRUE(dark.waitFor([&] {
      return dark.shows("The check was closed before it finished. Send the code again to retry it.");
    }));
  }

  // Passed: the page's button, in the middle of its window.
  App app(server);
  app.press("Create an account");
  app.type("Email", kEmail);
  app.press("Send code");
  ASSERT_TRUE(app.waitFor([&] { return checkWindow() != nullptr; }));
  GtkWindow* window = checkWindow();
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 420);
  EXPECT_EQ(height, 360);
  // Once the page is there, its one button is pressed as a person at the keyboard would.
  GtkWidget* page = gtk_bin_get_child(GTK_BIN(window));
  ASSERT_TRUE(app.waitFor([&] { return server.log().find("GET /turnstile") != std::string::npos; }))
      << server.log();
  testing::runLoopUntil([] { return false; }, 2s);
  screenshotFromScreen(window, "human-check-light");
  testing::click(page);
  testing::pressKey(page, GDK_KEY_Tab);
  testing::pressKey(page, GDK_KEY_Return);
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Enter the code"); }));
  EXPECT_EQ(checkWindow(), nullptr);

  // On to the shell with the code that was sent.
  app.type("Six-digit code", server.lastCodeFor(kEmail));
  app.press("Confirm code");
  ASSERT_TRUE(app.waitFor([&] { return app.shows("Choose a master password"); }));
  app.type("Master password", kPassword);
  app.type("Master password again", kPassword);
  testing::click(testing::findVisibleLabel(app.window(), "This master password cannot be reset or recovered."));
  app.press("Create account");
  ASSERT_TRUE(app.waitFor([&] { return app.state().status == VaultStatus::unlocked; }));
}

} // namespace
} // namespace vesk
