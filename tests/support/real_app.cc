#include "tests/support/real_app.h"

#include "app/core/app_paths.h"
#include "app/core/storage/local_store.h"
#include "app/platform/plugin_registrar.h"
#include "plugins/drop/drop_plugin.h"
#include "plugins/file_chooser/file_chooser_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/serial/serial_plugin.h"
#include "plugins/webview/webview_plugin.h"
#include "tests/support/run_loop.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vesk::testing {

using namespace std::chrono_literals;

namespace {

void registerWithView(VeskView* view, const char* name,
                      void (*registerWithRegistrar)(VeskPluginRegistrar*)) {
  VeskPluginRegistrar* registrar = vesk_view_get_registrar_for_plugin(view, name);
  registerWithRegistrar(registrar);
  g_object_unref(registrar);
}

} // namespace

RealApp::RealApp(const SyncServer& server, int width, const char* theme,
                 std::unique_ptr<LocalAuthentication> localAuthentication)
    : RealApp(server.url(), width, theme, std::move(localAuthentication)) {}

RealApp::RealApp(const std::string& serverUrl, int width, const char* theme,
                 std::unique_ptr<LocalAuthentication> localAuthentication) {
  LocalStore store(dataDirectory());
  runUntilDone(store.init());
  runUntilDone(store.saveSetting("server_url", serverUrl));
  runUntilDone(store.saveSetting("theme_mode", theme));
  const char* arguments[] = {nullptr};
  VeskProject* project = vesk_project_new();
  vesk_project_set_entry_arguments(project, const_cast<char**>(arguments));
  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(m_window), width, 820);
  m_view = vesk_view_new(project);
  g_object_unref(project);
  registerWithView(m_view, kVeskSecureStoragePluginName,
                   vesk_secure_storage_plugin_register_with_registrar);
  registerWithView(m_view, kVeskWebViewPluginName, vesk_webview_plugin_register_with_registrar);
  registerWithView(m_view, kVeskSerialPluginName, vesk_serial_plugin_register_with_registrar);
  registerWithView(m_view, kVeskDropPluginName, vesk_drop_plugin_register_with_registrar);
  registerWithView(m_view, kVeskFileChooserPluginName,
                   vesk_file_chooser_plugin_register_with_registrar);
  if (localAuthentication) {
    VeskPluginRegistrar* registrar = vesk_view_get_registrar_for_plugin(m_view, "test");
    registryOf(registrar).provide(std::move(localAuthentication));
    g_object_unref(registrar);
  }
  gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
  gtk_widget_show_all(m_window);
  EXPECT_TRUE(
      runLoopUntil([this] { return app() && state().status != VaultStatus::starting; }, 20s));
  settle();
}

RealApp::~RealApp() { gtk_widget_destroy(m_window); }

VeskApp* RealApp::app() const {
  GtkWidget* found = findWidget(m_window, [](GtkWidget* widget) {
    return dynamic_cast<VeskApp*>(Glib::wrap(widget)) != nullptr;
  });
  return found ? dynamic_cast<VeskApp*>(Glib::wrap(found)) : nullptr;
}

GtkWidget* RealApp::button(const std::string& name) const {
  return findButtonNamed(m_window, name);
}

void RealApp::press(const std::string& name) {
  GtkWidget* found = button(name);
  ASSERT_NE(found, nullptr) << name;
  click(found);
}

bool RealApp::shows(const std::string& text) const {
  return findVisibleLabel(m_window, text) != nullptr;
}

GtkWidget* RealApp::field(const std::string& label) const { return findField(m_window, label); }

void RealApp::type(const std::string& label, const std::string& text) {
  GtkWidget* input = field(label);
  ASSERT_NE(input, nullptr) << label;
  click(input);
  typeText(input, text);
}

std::string RealApp::text(const std::string& label) const {
  GtkWidget* input = field(label);
  return input ? fieldText(input) : "";
}

bool RealApp::waitFor(const std::function<bool()>& condition) {
  const bool met = runLoopUntil(condition, 30s);
  settle();
  return met;
}

void RealApp::screenshot(const std::string& name) {
  writeScreenshot(m_window, std::string(VESK_SCREENSHOT_DIR) + "/" + name + ".png");
}

void RealApp::signIn() {
  if (state().status == VaultStatus::locked) {
    type("Master password", kAccountPassword);
    press("Unlock");
    ASSERT_TRUE(waitFor([&] { return shellShown(); }));
    return;
  }
  press("Sign in");
  type("Email", kAccountEmail);
  type("Master password", kAccountPassword);
  press("Sign in");
  ASSERT_TRUE(waitFor([&] { return shellShown(); }));
}

bool RealApp::shellShown() const {
  return state().status == VaultStatus::unlocked &&
         findWidget(m_window, [](GtkWidget* widget) {
           return gtk_widget_get_mapped(widget) &&
                  gtk_style_context_has_class(gtk_widget_get_style_context(widget),
                                              "vesk-page-title");
         }) != nullptr;
}

std::int64_t realNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void makeAccount(const SyncServer& server) {
  TempDir folder;
  VaultRepository other(VaultRepository::Environment{.dataDirectory = folder.path(),
                                                     .defaultServerUrl = server.url(),
                                                     .now = realNow,
                                                     .deviceName = "other"});
  runUntilDone(other.bootstrap());
  runUntilDone(other.registerAccount(kAccountEmail, SecretText(kAccountPassword), ""));
  runUntilDone(other.saveItem(SnippetPayload{.name = "from the other device"}));
  runUntilDone(other.sendPendingChanges());
}

} // namespace vesk::testing
