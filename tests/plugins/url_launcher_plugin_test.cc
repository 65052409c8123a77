/*
 * Opens links through the desktop's own handler lookup and checks both outcomes: false when
 * nothing takes the scheme, true when a handler was launched. main builds a throwaway desktop in a
 * temporary folder before any test runs, and the one handler there is a shell script that records
 * its argument. The second test waits for that record and compares it with the link it opened.
 */
#include "app/platform/platform_registry.h"
#include "tests/support/plugin_registration.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// A desktop with exactly one link handler: for the "vesktest:" scheme, a script that writes the
// link it was given into a file.
testing::TempDir* desktop = nullptr;

std::string markerPath() { return desktop->file("opened.txt"); }

// The user and system directories both point into the temporary folder, which hides handlers
// installed on the machine; without that, the mailto link in the first test could open a real mail
// program.
void prepareDesktop() {
  std::filesystem::create_directories(desktop->file("data/applications"));
  std::filesystem::create_directories(desktop->file("config"));
  const std::string script = desktop->file("handler.sh");
  // Written aside and renamed, so the file never shows up half-written.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << markerPath() << ".tmp' && mv '"
                        << markerPath() << ".tmp' '" << markerPath() << "'\n";
  // A newly written file has no execute bit. The stream above is a temporary, so the script is
  // already closed here, and Linux refuses to execute a file still open for writing.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::ofstream(desktop->file("data/applications/vesk-test-handler.desktop"))
      << "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" << script
      << " %u\nMimeType=x-scheme-handler/vesktest;\nNoDisplay=true\n";
  std::ofstream(desktop->file("config/mimeapps.list"))
      << "[Default Applications]\nx-scheme-handler/vesktest=vesk-test-handler.desktop\n";
  setenv("XDG_DATA_HOME", desktop->file("data").c_str(), 1);
  setenv("XDG_DATA_DIRS", desktop->file("data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", desktop->file("config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", desktop->file("config").c_str(), 1);
}

UrlLauncher& registerLauncher(PlatformRegistry& registry, GtkWidget* view) {
  testing::registerPlugin(registry, kVeskUrlLauncherPluginName,
                          vesk_url_launcher_plugin_register_with_registrar, view);
  return *registry.urlLauncher();
}

TEST(UrlLauncherPluginTest, NothingOpenedWhenNoHandlerTakesTheLink) {
  PlatformRegistry registry;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  UrlLauncher& launcher = registerLauncher(registry, window);
  EXPECT_FALSE(testing::runUntilDone(launcher.open("vesk-nothing-handles-this:hello")));
  EXPECT_FALSE(testing::runUntilDone(launcher.open("mailto:feedback@vesk.dev?subject=x")));
  gtk_widget_destroy(window);
}

TEST(UrlLauncherPluginTest, TheDesktopHandlerReceivesTheLink) {
  PlatformRegistry registry;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  UrlLauncher& launcher = registerLauncher(registry, window);
  EXPECT_TRUE(testing::runUntilDone(launcher.open("vesktest:open?x=1")));
  // The script is a process of its own, so its file may appear after open() has answered.
  ASSERT_TRUE(testing::runLoopUntil([] { return std::filesystem::exists(markerPath()); }, 10s));
  std::string received;
  std::getline(std::ifstream(markerPath()), received);
  EXPECT_EQ(received, "vesktest:open?x=1");
  gtk_widget_destroy(window);
}

} // namespace
} // namespace vesk

// The desktop's handlers are read once per process, so they are set up before GTK starts.
int main(int argc, char** argv) {
  vesk::testing::prepareTestProcess();
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs neither a desktop nor a display, so it ends before both are set up.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  vesk::testing::TempDir dir;
  vesk::desktop = &dir;
  vesk::prepareDesktop();
  vesk::testing::ensureDisplay();
  gtk_init(nullptr, nullptr);
  return RUN_ALL_TESTS();
}
