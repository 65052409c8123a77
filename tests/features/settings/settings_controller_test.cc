/*
 * Runs the theme mode controller against a real settings.json in a temporary folder. The load
 * cases write the file first, then build a controller over that folder, drive load to its end on
 * the loop and read the published mode. The saving case reads the result back through a second
 * LocalStore, so it sees what reached the disk.
 */
#include "app/features/settings/settings_controller.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vesk {
namespace {

using testing::runUntilDone;

TEST(ThemeModeControllerTest, StoredTextsReadAsTheirModes) {
  struct Case {
    std::string settings;
    ThemeMode expected;
  };
  // Names match exactly: "Dark" is as unknown as "sepia". Both end at system, as do a number and
  // text that is not JSON.
  const Case cases[] = {
      {R"({"theme_mode":"dark"})", ThemeMode::dark},
      {R"({"theme_mode":"light"})", ThemeMode::light},
      {R"({"theme_mode":"system"})", ThemeMode::system},
      {R"({"theme_mode":"Dark"})", ThemeMode::system},
      {R"({"theme_mode":"sepia"})", ThemeMode::system},
      {R"({"theme_mode":1})", ThemeMode::system},
      {R"({})", ThemeMode::system},
      {R"(not json)", ThemeMode::system},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    std::ofstream(dir.file("settings.json")) << c.settings;
    ThemeModeController controller{LocalStore(dir.path())};
    runUntilDone(controller.load());
    EXPECT_EQ(controller.mode().value(), c.expected) << c.settings;
  }
}

TEST(ThemeModeControllerTest, SetPublishesAtOnceAndKeepsOtherSettings) {
  testing::TempDir dir;
  // These neighbours are here to be lost: a save that wrote theme_mode alone would fail the last
  // two checks.
  std::ofstream(dir.file("settings.json"))
      << R"({"terminal":{"font_size":16.0},"server_url":"https://sync.example"})";
  ThemeModeController controller{LocalStore(dir.path())};
  runUntilDone(controller.load());
  Task<void> setting = controller.set(ThemeMode::light);
  runUntilDone(std::move(setting));
  EXPECT_EQ(controller.mode().value(), ThemeMode::light);
  LocalStore store(dir.path());
  runUntilDone(store.init());
  const Json settings = runUntilDone(store.loadSettings());
  EXPECT_EQ(settings["theme_mode"], "light");
  EXPECT_EQ(settings["terminal"]["font_size"], 16.0);
  EXPECT_EQ(settings["server_url"], "https://sync.example");
}

TEST(ThemeModeControllerTest, SystemFollowsTheDesktop) {
  using design::Brightness;
  EXPECT_EQ(brightnessFor(ThemeMode::system, Brightness::light), Brightness::light);
  EXPECT_EQ(brightnessFor(ThemeMode::system, Brightness::dark), Brightness::dark);
  // A chosen mode wins over the desktop's brightness in both directions.
  EXPECT_EQ(brightnessFor(ThemeMode::dark, Brightness::light), Brightness::dark);
  EXPECT_EQ(brightnessFor(ThemeMode::light, Brightness::dark), Brightness::light);
}

} // namespace
} // namespace vesk
