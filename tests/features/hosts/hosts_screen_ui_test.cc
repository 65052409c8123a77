/*
 * Drives the hosts screen with simulated pointer and key input over an unlocked vault and checks
 * what a person would see. Hosts are saved straight into the vault and must reach the screen from
 * there. Connecting, browsing and editing go out through callbacks that only note the host's name,
 * so no session or editor opens. Searching and deleting are followed through to the labels shown
 * and the hosts left in the vault.
 */
#include "app/core/state/shell_destination.h"
#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"
#include "app/features/hosts/hosts_screen.h"
#include "tests/support/run_loop.h"
#include "tests/support/screenshot.h"
#include "tests/support/ui_input.h"
#include "tests/support/unlocked_vault.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// The hosts screen over an unlocked vault in a window of the given width; what it hands to the
// rest of the app is written down.
class HostsWindow {
public:
  explicit HostsWindow(int width = 1100,
                       design::Brightness brightness = design::Brightness::light) {
    // The theme is applied before any widget is made, so the first drawing already has the wanted
    // brightness.
    m_style.apply(brightness);
    // The callbacks capture this and write to the lists below. Those are declared before m_screen,
    // so they outlive it.
    m_screen = std::make_unique<HostsScreen>(
        m_device.vault(), m_navigation,
        HostsScreenActions{
            .openTerminal = [this](const VaultItem& host) { opened.push_back(host.name()); },
            .openFiles = [this](const VaultItem& host) { browsed.push_back(host.name()); },
            .editHost =
                [this](const std::optional<VaultItem>& host) {
                  // The editor is called without a host when a new one is to be made, which is
                  // noted as "(new)".
                  edited.push_back(host ? host->name() : "(new)");
                }});
    m_window.set_default_size(width, 760);
    m_layers.add(*m_screen); // menus and questions show above the screen, as in the app
    m_window.add(m_layers);
    m_window.show_all();
    // Clicks and label checks need a mapped window, so the constructor waits for that before a
    // test goes on.
    EXPECT_TRUE(testing::runLoopUntil([&] { return m_window.get_mapped(); }));
    testing::settle();
  }

  VaultRepository& vault() { return m_device.vault(); }
  ShellNavigation& navigation() { return m_navigation; }
  GtkWidget* window() { return GTK_WIDGET(m_window.gobj()); }
  // Returns once the save is done and the screen has had time to redraw, so a test can check
  // labels right after it.
  void add(HostPayload host) {
    testing::runUntilDone(vault().saveItem(std::move(host)));
    testing::settle();
  }
  bool shows(const std::string& text) {
    GtkWidget* label = testing::findVisibleLabel(window(), text);
    // A label that is found but not mapped is not on the screen, so it counts as not shown.
    return label && gtk_widget_get_mapped(label);
  }
  GtkWidget* button(const std::string& name) { return testing::findButtonNamed(window(), name); }
  // Clicks the named button after leaving the last one, whose tooltip could cover it.
  void press(const std::string& name) {
    // The "Hosts" label is a resting place for the pointer away from the rows, and it has to be
    // visible when this is called.
    testing::movePointerTo(testing::findVisibleLabel(window(), "Hosts"));
    // The condition never holds, so this is a plain wait of 100 ms in which the loop runs and a
    // tooltip can go away.
    testing::runLoopUntil([] { return false; }, 100ms);
    GtkWidget* found = button(name);
    // ASSERT_NE leaves only this method, not the test that called it. The same holds for the other
    // helpers that use it.
    ASSERT_NE(found, nullptr) << name;
    testing::click(found);
  }
  void search(const std::string& text) {
    GtkWidget* field = testing::findWidget(window(), [](GtkWidget* widget) {
      return GTK_IS_ENTRY(widget) && gtk_widget_get_mapped(widget);
    });
    ASSERT_NE(field, nullptr);
    // Emptied first so that a second search replaces the first instead of being added to it.
    gtk_entry_set_text(GTK_ENTRY(field), "");
    testing::click(field);
    testing::typeText(field, text);
  }
  void screenshot(const std::string& name) {
    testing::writeScreenshot(window(), std::string(VESK_SCREENSHOT_DIR) + "/" + name + ".png");
  }

  std::vector<std::string> opened, browsed, edited;

private:
  // Declared before the widgets because members are built in this order, and gtkmm has to be
  // initialised before Gtk::Window is constructed.
  struct GtkmmReady {
    GtkmmReady() { Gtk::Main::init_gtkmm_internals(); }
  } m_ready;
  testing::UnlockedVault m_device;
  ShellNavigation m_navigation{ShellDestination::hosts};
  design::ThemeStyle m_style;
  Gtk::Window m_window;
  design::OverlayHost m_layers;
  // Declared last so that it is destroyed first, while the vault, the navigation and the layers it
  // was added to still exist.
  std::unique_ptr<HostsScreen> m_screen;
};

// Twenty hosts of every kind, as a person who has used the app for a while has them.
std::vector<HostPayload> mixedHosts() {
  std::vector<HostPayload> hosts;
  const char* places[] = {"db", "web", "cache", "build", "edge"};
  for (int i = 0; i < 20; ++i) {
    const std::string place = places[i % 5];
    // Five places against four kinds gives each place every kind once in the twenty. Host 7, for
    // example, is "cache-7", a serial host tagged production.
    HostPayload host{.name = place + "-" + std::to_string(i),
                     .hostname = place + std::to_string(i) + ".example.com",
                     .username = "deploy",
                     .tags = {i % 2 ? "production" : "staging", place}};
    // SSH hosts carry the system found on them, as after their first connection.
    const char* systems[] = {"ubuntu", "debian", "rocky", "freebsd", "arch"};
    // Here i is 0, 4, 8, 12 or 16, so i / 4 runs from 0 to 4 and each system appears once.
    if (i % 4 == 0) host.osId = systems[(i / 4) % 5];
    if (i % 4 == 1) host.protocol = HostProtocol::mosh;
    if (i % 4 == 2) {
      host.protocol = HostProtocol::telnet;
      host.port = 23;
      host.username.clear();
    }
    if (i % 4 == 3) {
      host.protocol = HostProtocol::serial;
      host.serial = {.device = "/dev/ttyUSB" + std::to_string(i), .baudRate = 9600};
    }
    hosts.push_back(std::move(host));
  }
  return hosts;
}

TEST(HostsScreenUiTest, SearchNarrowsAsTypedAndOffersToClearWhenNothingMatches) {
  HostsWindow screen;
  EXPECT_TRUE(screen.shows("No hosts yet"));
  EXPECT_EQ(testing::findVisibleLabel(screen.window(), "Search hosts"), nullptr); // no toolbar
  screen.add({.name = "db-prod", .hostname = "10.0.0.5", .username = "postgres"});
  EXPECT_TRUE(screen.shows("1 host"));
  screen.add({.name = "web", .hostname = "web.example.com", .tags = {"Production"}});
  screen.add({.name = "cache", .hostname = "10.0.0.9", .notes = "prod cache"});
  EXPECT_TRUE(screen.shows("3 hosts"));

  // The leading space and the capitals must not matter: the text still finds "db-prod" by name and
  // "web" by its tag.
  screen.search(" PROD");
  EXPECT_TRUE(screen.shows("db-prod"));
  EXPECT_TRUE(screen.shows("web"));
  EXPECT_FALSE(screen.shows("cache")); // only its notes say prod
  EXPECT_TRUE(screen.shows("3 hosts")); // the count is of every host

  screen.search("nothing here");
  EXPECT_TRUE(screen.shows("No hosts match that search"));
  // The button belongs to the state without matches. After it is clicked the whole list has to be
  // back, including the host that the first search hid.
  GtkWidget* clear = screen.button("Clear the search");
  ASSERT_NE(clear, nullptr);
  testing::click(clear);
  EXPECT_TRUE(screen.shows("cache"));
  EXPECT_TRUE(screen.shows("db-prod"));
}

TEST(HostsScreenUiTest, ConnectBrowseEditAndDeleteWithItsQuestion) {
  HostsWindow screen;
  screen.add({.name = "db-prod", .hostname = "10.0.0.5", .username = "postgres"});
  screen.add({.name = "console", .protocol = HostProtocol::serial,
              .serial = {.device = "/dev/ttyUSB0"}});

  screen.press("Connect to db-prod");
  EXPECT_EQ(screen.opened, std::vector<std::string>{"db-prod"});
  // The callback only notes the name, so it is the screen itself that moves the navigation from
  // hosts to sessions.
  EXPECT_EQ(screen.navigation().value(), ShellDestination::sessions);
  EXPECT_EQ(screen.button("Browse files on console"), nullptr); // a serial host has no files
  screen.press("Browse files on db-prod");
  EXPECT_EQ(screen.browsed, std::vector<std::string>{"db-prod"});

  // The overflow menu: edit, and delete after its question; cancelling keeps the host.
  auto fromMenu = [&](const std::string& entry) {
    screen.press("More actions for db-prod");
    ASSERT_TRUE(testing::runLoopUntil([&] { return screen.shows(entry); }, 5s));
    // Looked up by role as well as name, because "Delete host" is also the name of the button that
    // confirms the question. g_strcmp0 accepts widgets that have no accessible name.
    GtkWidget* row = testing::findWidget(screen.window(), [&](GtkWidget* widget) {
      AtkObject* accessible = gtk_widget_get_accessible(widget);
      return atk_object_get_role(accessible) == ATK_ROLE_MENU_ITEM &&
             g_strcmp0(atk_object_get_name(accessible), entry.c_str()) == 0;
    });
    ASSERT_NE(row, nullptr) << entry;
    testing::click(row);
  };
  fromMenu("Edit host");
  EXPECT_EQ(screen.edited, std::vector<std::string>{"db-prod"});
  fromMenu("Delete host");
  ASSERT_TRUE(testing::runLoopUntil([&] { return screen.shows("Delete db-prod?"); }, 5s));
  EXPECT_TRUE(screen.shows("This host is removed from every device on this account. Any "
                           "credential or key it used stays in the vault."));
  screen.press("Cancel");
  // The question has to be gone before the hosts are counted and before the menu is opened again.
  testing::runLoopUntil([&] { return !screen.shows("Delete db-prod?"); }, 5s);
  EXPECT_EQ(hostsOf(screen.vault().state().value()).size(), 2u);
  fromMenu("Delete host");
  ASSERT_TRUE(testing::runLoopUntil([&] { return screen.shows("Delete db-prod?"); }, 5s));
  screen.press("Delete host");
  // Deleting finishes after the click has returned, so the vault is polled until only the console
  // host is left.
  ASSERT_TRUE(testing::runLoopUntil(
      [&] { return hostsOf(screen.vault().state().value()).size() == 1; }, 10s));
  EXPECT_FALSE(screen.shows("db-prod"));
}

// Where there is no secondary button (a touch screen), holding a row opens its menu, and letting
// go then connects nothing.
TEST(HostsScreenUiTest, ALongPressOnARowOpensItsMenuAndConnectsNothing) {
  HostsWindow screen;
  screen.add({.name = "db-prod", .hostname = "10.0.0.5", .username = "postgres"});
  testing::settle();
  GtkWidget* title = testing::findVisibleLabel(screen.window(), "db-prod");
  ASSERT_NE(title, nullptr);
  bool menuWhileHeld = false;
  // The check runs during the hold. A menu that opened only on release would leave menuWhileHeld
  // false.
  testing::longPress(title, [&] { menuWhileHeld = testing::findMenuItem("Edit host"); });
  EXPECT_TRUE(menuWhileHeld);
  // The press has ended by now, so this also covers a release that would count as a click on the
  // row.
  EXPECT_TRUE(screen.opened.empty());
  // The menu also has to survive the release and still be usable.
  ASSERT_TRUE(testing::runLoopUntil([&] { return testing::findMenuItem("Edit host"); }));
  testing::click(testing::findMenuItem("Edit host"));
  EXPECT_EQ(screen.edited, std::vector<std::string>{"db-prod"});
}

TEST(HostsScreenUiTest, LooksInBothThemesWideAndCompact) {
  // Two themes, two widths and three states give twelve pictures, named like
  // "hosts-list-dark-compact".
  for (const auto brightness : {design::Brightness::light, design::Brightness::dark}) {
    for (const int width : {1100, 420}) {
      const std::string look =
          std::string(brightness == design::Brightness::light ? "light" : "dark") +
          (width > 840 ? "-wide" : "-compact");
      // A new window for each look starts with an empty vault, which the first picture needs.
      HostsWindow screen(width, brightness);
      screen.screenshot("hosts-empty-" + look);
      for (HostPayload& host : mixedHosts()) screen.add(std::move(host));
      screen.screenshot("hosts-list-" + look);
      screen.search("no such host");
      screen.screenshot("hosts-no-match-" + look);
    }
  }
}

} // namespace
} // namespace vesk
