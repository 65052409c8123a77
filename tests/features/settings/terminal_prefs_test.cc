/*
 * Checks how terminal preferences are read, limited, changed and saved, using a settings.json in a
 * temporary folder. Loading turns the file's "terminal" object into a TerminalPrefs value; update
 * and zoom then replace that value, publish it to subscribers and store it beside the other
 * settings. A controller has to finish load before its value is read or changed, so the tests run
 * each task to its end first.
 */
#include "app/features/settings/terminal_prefs.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vesk {
namespace {

using design::TerminalScheme;
using testing::runUntilDone;

TerminalPrefs loaded(const std::string& settings) {
  testing::TempDir dir;
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load starts.
  std::ofstream(dir.file("settings.json")) << settings;
  TerminalPrefsController controller{LocalStore(dir.path())};
  runUntilDone(controller.load());
  // Returned by value, since the controller and its folder are gone once this function ends.
  return controller.current();
}

TEST(TerminalPrefsTest, ReadingClampsAndFallsBack) {
  struct Case {
    std::string settings;
    TerminalPrefs expected;
  };
  const TerminalPrefs defaults;
  // Sizes outside 9 to 28 move to the nearer bound: 40 gives 28 and 3 gives 9.
  const Case cases[] = {
      {R"({"terminal":{"font_size":40}})", defaults.copyWith({.fontSize = 28.0})},
      {R"({"terminal":{"font_size":3}})", defaults.copyWith({.fontSize = 9.0})},
      {R"({"terminal":{"font_size":16}})", defaults.copyWith({.fontSize = 16.0})},
      {R"({"terminal":{"scheme":"unknown"}})", defaults},
      {R"({"terminal":{"scheme":"nord","copy_on_select":true}})",
       defaults.copyWith({.scheme = TerminalScheme::nord, .copyOnSelect = true})},
      // A value of the wrong type leaves all seven defaults in force.
      {R"({"terminal":{"font_size":"14","scheme":"nord","suggestions":false}})", defaults},
      {R"({"terminal":"big"})", defaults},
      {R"({"terminal":null})", defaults},
      {R"({})", defaults},
  };
  for (const Case& c : cases) EXPECT_EQ(loaded(c.settings), c.expected) << c.settings;
}

TEST(TerminalPrefsTest, JsonHasAllSevenKeysInOrder) {
  // Comparing dumped text makes the key order and the form 14.0 part of the check.
  EXPECT_EQ(TerminalPrefs{}.toJson().dump(),
            R"({"font_size":14.0,"font_family":"JetBrains Mono","scheme":"vesk",)"
            R"("suggestions":true,"record_sessions":false,"copy_on_select":false,)"
            R"("extra_keys":true})");
}

TEST(TerminalPrefsTest, ZoomStaysWithinBounds) {
  testing::TempDir dir;
  TerminalPrefsController controller{LocalStore(dir.path())};
  runUntilDone(controller.load());
  struct Case {
    double from;
    double delta;
    double expected;
  };
  // 27.5 + 1 would be 28.5 and stops at 28; 9.4 - 1 would be 8.4 and stops at 9; 14 + 1 is in
  // range.
  for (const Case& c : {Case{27.5, 1.0, 28.0}, Case{9.4, -1.0, 9.0}, Case{14.0, 1.0, 15.0}}) {
    std::function<TerminalPrefs(const TerminalPrefs&)> set = [&](const TerminalPrefs& p) {
      return p.copyWith({.fontSize = c.from});
    };
    // One controller serves all the rounds, so each sets its starting size before it zooms.
    runUntilDone(controller.update(std::move(set)));
    runUntilDone(controller.zoom(c.delta));
    EXPECT_DOUBLE_EQ(controller.current().fontSize, c.expected);
  }
}

TEST(TerminalPrefsTest, UpdatePublishesAtOnceAndKeepsOtherSettings) {
  testing::TempDir dir;
  std::ofstream(dir.file("settings.json"))
      << R"({"theme_mode":"dark","server_url":"https://sync.example","quick_unlock":true})";
  TerminalPrefsController controller{LocalStore(dir.path())};
  runUntilDone(controller.load());
  std::vector<double> seen;
  ScopedConnection watching =
      controller.prefs().subscribe([&](const TerminalPrefs& p) { seen.push_back(p.fontSize); });

  std::function<TerminalPrefs(const TerminalPrefs&)> change = [](const TerminalPrefs& p) {
    return p.copyWith({.fontSize = 18.0, .scheme = TerminalScheme::gruvboxDark});
  };
  Task<void> update = controller.update(std::move(change));
  runUntilDone(std::move(update));
  // Subscribing delivers the current 14.0 at once; the update changes two fields yet publishes a
  // single time.
  EXPECT_EQ(seen, (std::vector<double>{14.0, 18.0}));

  LocalStore store(dir.path());
  runUntilDone(store.init());
  const Json settings = runUntilDone(store.loadSettings());
  EXPECT_EQ(settings["theme_mode"], "dark");
  EXPECT_EQ(settings["server_url"], "https://sync.example");
  EXPECT_EQ(settings["quick_unlock"], true);
  EXPECT_EQ(settings["terminal"]["font_size"], 18.0);
  EXPECT_EQ(settings["terminal"]["scheme"], "gruvbox_dark");

  // A fresh controller has nothing but the file to go on, so equality proves the full round trip.
  TerminalPrefsController reloaded{LocalStore(dir.path())};
  runUntilDone(reloaded.load());
  EXPECT_EQ(reloaded.current(), controller.current());
}

} // namespace
} // namespace vesk
