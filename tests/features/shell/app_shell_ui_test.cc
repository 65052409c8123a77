/*
 * Drives the app shell as a person would, in real mapped GTK windows over an unlocked vault and a
 * local sync server. ShellWindow builds that setup; the tests click items, resize the window or
 * stop the server, let the loop settle, and then read back what is mapped, its style classes and
 * its accessible state. The sync status tests add further SyncStatus widgets over the same vault,
 * so one change in the vault's state reaches both the shell's line and theirs. Widgets are looked
 * up afresh after a resize, because the sidebar and the bottom bar have separate items.
 */
#include "app/core/state/shell_destination.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/content_scaffold.h"
#include "app/design/theme_style.h"
#include "app/design/tokens.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/offline_notice.h"
#include "app/features/shell/sync_status.h"
#include "app/models/vault_payloads.h"
#include "tests/support/run_loop.h"
#include "tests/support/screenshot.h"
#include "tests/support/unlocked_vault.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <string>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// An unlocked vault of a fresh account, and the shell over it in a window of the given width,
// each destination a titled page.
class ShellWindow {
public:
  ShellWindow(int width, design::Brightness brightness) {
    m_style.apply(brightness);
    AppShell::Screens screens;
    // Screens are matched to destinations by index, and each page's title is its destination's
    // label, which is what lets pageShown name the current page.
    for (std::size_t i = 0; i < screens.size(); ++i) {
      screens[i] = std::make_unique<design::ContentScaffold>(
          lookOf(kShellDestinations[i]).label);
    }
    m_shell = std::make_unique<AppShell>(m_vault, m_navigation, std::move(screens));
    m_window.set_default_size(width, 720);
    m_window.add(*m_shell);
    m_window.show_all();
    // A constructor cannot use gtest's ASSERT macros, which return from the function, so a window
    // that fails to map is recorded with EXPECT.
    EXPECT_TRUE(testing::runLoopUntil([&] { return m_window.get_mapped(); }));
    testing::settle();
  }

  GtkWidget* window() { return GTK_WIDGET(m_window.gobj()); }
  ShellNavigation& navigation() { return m_navigation; }
  VaultRepository& vault() { return m_vault; }
  testing::SyncServer& server() { return m_server; }
  AppShell& shell() { return *m_shell; }

  // With the server stopped, one change saved here: the vault is offline with it waiting.
  void goOfflineWithAChange() {
    // The server stops before the save, so the change cannot be pushed and stays pending.
    m_server.stop();
    testing::runUntilDone(m_vault.saveItem(SnippetPayload{.name = "made offline"}));
    // Both conditions matter: while a sync runs the status line says "Syncing" even when offline,
    // so callers looking for "Offline" need the attempt to be over.
    EXPECT_TRUE(testing::runLoopUntil([&] {
      const VaultState& state = m_vault.state().value();
      return state.offline && !state.syncing;
    }));
    testing::settle();
  }

  // The mapped item of the named destination in the sidebar or the bottom bar.
  GtkWidget* item(const std::string& label) {
    return testing::findWidget(window(), [&](GtkWidget* widget) {
      // The sidebar and the bottom bar name their items alike; being mapped tells which one is on
      // display.
      if (!gtk_widget_get_mapped(widget)) return false;
      GtkStyleContext* style = gtk_widget_get_style_context(widget);
      // The class keeps out other widgets with the same accessible name, such as a page title that
      // reads "Vault".
      if (!gtk_style_context_has_class(style, "vesk-nav-item") &&
          !gtk_style_context_has_class(style, "vesk-bottom-nav-item")) {
        return false;
      }
      // The accessible name may be null, so it is checked before the comparison.
      const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
      return name && label == name;
    });
  }
  GtkWidget* sidebar() {
    return testing::findWidget(window(), [](GtkWidget* widget) {
      return gtk_widget_get_mapped(widget) &&
             gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-sidebar");
    });
  }
  bool sidebarShown() { return sidebar() != nullptr; }
  // The title of the page the shell shows, as a person reads it.
  std::string pageShown() {
    // All the pages are built up front, so a title counts here just when it is mapped.
    GtkWidget* title = testing::findWidget(window(), [](GtkWidget* widget) {
      return GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) &&
             gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-page-title");
    });
    return title ? gtk_label_get_text(GTK_LABEL(title)) : "";
  }
  void resize(int width) {
    m_window.resize(width, 720);
    // Resizing is a request that the window system answers later, so the loop runs until the new
    // width is allocated, for at most two seconds.
    testing::runLoopUntil([&] { return m_window.get_allocated_width() == width; }, 2s);
    testing::settle();
    testing::settle();
  }
  void screenshot(const std::string& name) {
    testing::writeScreenshot(window(), std::string(VESK_SCREENSHOT_DIR) + "/" + name + ".png");
  }

private:
  // gtkmm's wrappers must be ready before the first member that uses them.
  struct GtkmmReady {
    GtkmmReady() { Gtk::Main::init_gtkmm_internals(); }
  } m_ready;
  // Declared before the two references below it, which point into this object. Members are
  // destroyed in reverse order, so the shell goes first, while the window, navigation and vault it
  // was built with still exist.
  testing::UnlockedVault m_device;
  VaultRepository& m_vault = m_device.vault();
  testing::SyncServer& m_server = m_device.server();
  ShellNavigation m_navigation{ShellDestination::hosts};
  design::ThemeStyle m_style;
  Gtk::Window m_window;
  std::unique_ptr<AppShell> m_shell;
};

TEST(AppShellUiTest, ItemsChooseTheDestinationAndShowWhichIsCurrent) {
  ShellWindow shell(1100, design::Brightness::light);
  ASSERT_TRUE(shell.sidebarShown());
  GtkAllocation place;
  gtk_widget_get_allocation(shell.sidebar(), &place);
  EXPECT_EQ(place.x, 0); // at the window's edge, however wide the window
  EXPECT_EQ(place.width, 280);
  EXPECT_NE(testing::findVisibleLabel(shell.window(), "Hosts"), nullptr);
  // Hosts comes last because the shell starts there: by then Settings is current, so the click has
  // to change something.
  for (const char* label : {"Sessions", "Vault", "Settings", "Hosts"}) {
    GtkWidget* item = shell.item(label);
    ASSERT_NE(item, nullptr) << label;
    testing::click(item);
    testing::settle();
    EXPECT_EQ(lookOf(shell.navigation().value()).label, label);
    // This call hands over a reference, released below. The check between them is an EXPECT, so a
    // failure still reaches the release.
    AtkStateSet* states = atk_object_ref_state_set(gtk_widget_get_accessible(item));
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_SELECTED)) << label;
    g_object_unref(states);
  }
}

TEST(AppShellUiTest, NarrowingTheWindowSwapsTheSidebarForTheBottomBarAndKeepsTheDestination) {
  ShellWindow shell(1100, design::Brightness::light);
  testing::click(shell.item("Vault"));
  EXPECT_EQ(shell.pageShown(), "Vault");
  // 600 falls on the compact side and 1000 on the wide side of the 840 that the last test uses to
  // tell the two layouts apart.
  shell.resize(600);
  EXPECT_FALSE(shell.sidebarShown());
  ASSERT_NE(shell.item("Vault"), nullptr); // now in the bottom bar
  EXPECT_EQ(shell.navigation().value(), ShellDestination::vault);
  EXPECT_EQ(shell.pageShown(), "Vault");
  testing::click(shell.item("Settings"));
  shell.resize(1000);
  EXPECT_TRUE(shell.sidebarShown());
  EXPECT_EQ(shell.navigation().value(), ShellDestination::settings);
  EXPECT_EQ(shell.pageShown(), "Settings");
}

// The count of open sessions: next to "Sessions" in the sidebar, over its icon in the bottom
// bar, and nowhere with none open.
TEST(AppShellUiTest, TheSessionsItemCountsOpenSessions) {
  ShellWindow shell(1100, design::Brightness::light);
  // Looks the item up on each call, since after the resize "Sessions" is a different widget, in
  // the bottom bar.
  auto countShown = [&] {
    GtkWidget* label = testing::findVisibleLabel(shell.item("Sessions"), "1");
    return label != nullptr && gtk_widget_get_mapped(label);
  };
  EXPECT_FALSE(countShown());
  shell.shell().setSessionCount(1);
  testing::settle();
  EXPECT_TRUE(countShown());
  shell.resize(600);
  EXPECT_TRUE(countShown()); // the bottom bar's pill
  // Readable on its accent fill while Sessions is the current destination too.
  shell.navigation().set(ShellDestination::sessions);
  testing::settle();
  GtkWidget* pill = testing::findVisibleLabel(shell.item("Sessions"), "1");
  ASSERT_NE(pill, nullptr);
  // Colours are read from the widget itself and compared with the light palette, the theme this
  // window was opened in.
  EXPECT_EQ(testing::colorOf(pill), design::VeskColors::light().onAccent);
  EXPECT_EQ(testing::backgroundOf(pill), design::VeskColors::light().accent);
  shell.shell().setSessionCount(0);
  testing::settle();
  EXPECT_FALSE(countShown());
}

TEST(AppShellUiTest, LockLocksTheVault) {
  ShellWindow shell(1100, design::Brightness::dark);
  GtkWidget* lock = testing::findButtonNamed(shell.window(), "Lock");
  ASSERT_NE(lock, nullptr);
  testing::click(lock);
  // Nothing waits between the click and this check, so the vault must be locked by the time the
  // click returns.
  EXPECT_EQ(shell.vault().state().value().status, VaultStatus::locked);
}

// The first status line under root that is mapped.
GtkWidget* syncLineIn(GtkWidget* root) {
  return testing::findWidget(root, [](GtkWidget* widget) {
    return gtk_widget_get_mapped(widget) &&
           gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-sync-line");
  });
}

OfflineNotice* noticeIn(GtkWidget* root) {
  // Found by its C++ type: the wrapper of any other widget fails the cast and gives null. Unlike
  // syncLineIn it does not ask for a mapped widget, because callers fetch the notice before it is
  // revealed.
  GtkWidget* found = testing::findWidget(root, [](GtkWidget* widget) {
    return dynamic_cast<OfflineNotice*>(Glib::wrap(widget)) != nullptr;
  });
  return found ? dynamic_cast<OfflineNotice*>(Glib::wrap(found)) : nullptr;
}

TEST(SyncStatusTest, TheLineAndTheNoticeNameWhatWaits) {
  // One state gathers conditions step by step, and each new one outranks those before it: a
  // refusal gives "Sync paused", offline hides that message, and syncing hides both.
  VaultState state;
  EXPECT_EQ(syncLineOf(state).title, "Synced");
  EXPECT_EQ(syncLineOf(state).detail, std::nullopt); // never synced
  state.syncMessage = "The sync server refused this device.";
  EXPECT_EQ(syncLineOf(state).title, "Sync paused");
  EXPECT_EQ(syncLineOf(state).detail, "The sync server refused this device.");
  state.offline = true;
  EXPECT_EQ(syncLineOf(state).title, "Offline");
  EXPECT_EQ(syncLineOf(state).detail, "Vault available on this device");
  // The detail counts items with pendingPush set: three of them replace the general offline text
  // with "3 changes waiting".
  for (int i = 0; i < 3; ++i) state.items.push_back(VaultItem{.pendingPush = true});
  EXPECT_EQ(syncLineOf(state).detail, "3 changes waiting");
  // The three pending items are still there, but a running sync shows no detail.
  state.syncing = true;
  EXPECT_EQ(syncLineOf(state).title, "Syncing");
  EXPECT_EQ(syncLineOf(state).detail, std::nullopt);

  // Three wordings: no count for 0, the singular without a number for 1, and the number from there
  // on.
  EXPECT_EQ(offlineNoticeBody(0), "Everything is saved on this device. Sync resumes on its own "
                                  "once the servers are back.");
  EXPECT_EQ(offlineNoticeBody(1), "Your change is saved on this device. Sync resumes on its own "
                                  "once the servers are back.");
  EXPECT_EQ(offlineNoticeBody(3), "Your 3 changes are saved on this device. Sync resumes on its "
                                  "own once the servers are back.");
}

TEST(SyncStatusTest, SyncNowOfflineShowsTheNoticeUntilItsTimeOrUntilTheServersAnswer) {
  ShellWindow shell(1100, design::Brightness::light);
  shell.goOfflineWithAChange();
  EXPECT_NE(testing::findVisibleLabel(shell.window(), "Offline"), nullptr);
  EXPECT_NE(testing::findVisibleLabel(shell.window(), "1 change waiting"), nullptr);

  // The same status with its notice's time shortened, at the bottom of its own window as in
  // the sidebar, so the line stays where it is while the notice comes and goes.
  Gtk::Window window;
  // As wide as the sidebar, which an earlier test measures at 280, so the text wraps in the same
  // space.
  window.set_default_size(280, 400);
  SyncStatus status(shell.vault(), 400ms);
  status.set_valign(Gtk::ALIGN_END);
  window.add(status);
  window.show_all();
  ASSERT_TRUE(testing::runLoopUntil([&] { return window.get_mapped(); }));
  OfflineNotice* notice = noticeIn(GTK_WIDGET(window.gobj()));
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->get_reveal_child());
  // Taken before the click, so the time measured below covers the notice's whole stay and cannot
  // come out shorter than it.
  const auto clicked = std::chrono::steady_clock::now();
  testing::click(syncLineIn(GTK_WIDGET(window.gobj())));
  // The notice is awaited, not expected at once, to give the sync attempt time to fail.
  ASSERT_TRUE(testing::runLoopUntil([&] { return notice->get_reveal_child(); }, 10s));
  EXPECT_NE(testing::findVisibleLabel(GTK_WIDGET(window.gobj()),
                                      "Your change is saved on this device. Sync resumes on its "
                                      "own once the servers are back."),
            nullptr);
  ASSERT_TRUE(testing::runLoopUntil([&] { return !notice->get_reveal_child(); }, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - clicked, 400ms);

  // A status whose notice would stay an hour: leaving the screen ends it, and the servers
  // answering ends it at once.
  Gtk::Window longer;
  longer.set_default_size(280, 400);
  SyncStatus patient(shell.vault(), std::chrono::hours(1));
  patient.set_valign(Gtk::ALIGN_END);
  longer.add(patient);
  longer.show_all();
  ASSERT_TRUE(testing::runLoopUntil([&] { return longer.get_mapped(); }));
  OfflineNotice* lasting = noticeIn(GTK_WIDGET(longer.gobj()));
  // Used twice. The second use proves something because the notice was seen hidden in between;
  // otherwise the wait would succeed at once.
  auto showNotice = [&] {
    testing::click(syncLineIn(GTK_WIDGET(longer.gobj())));
    ASSERT_TRUE(testing::runLoopUntil([&] { return lasting->get_reveal_child(); }, 10s));
  };
  showNotice();
  // With an hour on its clock, the notice cannot have timed out here, so hiding the window must be
  // what closed it.
  longer.hide();
  longer.show();
  testing::settle();
  EXPECT_FALSE(lasting->get_reveal_child());
  showNotice();
  shell.server().start();
  // The sync is run on the vault directly and not by a click, so the notice has to learn of it
  // from the vault's state.
  testing::runUntilDone(shell.vault().sync());
  ASSERT_TRUE(testing::runLoopUntil([&] { return !shell.vault().state().value().syncing; }));
  EXPECT_FALSE(shell.vault().state().value().offline);
  EXPECT_FALSE(lasting->get_reveal_child());
  EXPECT_NE(testing::findVisibleLabel(shell.window(), "Synced"), nullptr);
}

// Locking closes the shell while its "Sync now" runs: the sync still ends, and the vault does
// not stay "syncing" (which would hold every later sync back).
TEST(SyncStatusTest, ASyncNowWhoseLineGoesAwayStillEnds) {
  ShellWindow shell(1100, design::Brightness::light);
  // Held by pointers so that both can be destroyed in the middle of the test.
  auto window = std::make_unique<Gtk::Window>();
  auto status = std::make_unique<SyncStatus>(shell.vault());
  window->add(*status);
  window->show_all();
  ASSERT_TRUE(testing::runLoopUntil([&] { return window->get_mapped(); }));
  // Any earlier sync has to be over, or the check after the tap could pass without the tap having
  // started one.
  ASSERT_TRUE(testing::runLoopUntil([&] { return !shell.vault().state().value().syncing; }));
  // Tapped, and gone before the server has answered.
  dynamic_cast<design::GInteractive*>(Glib::wrap(syncLineIn(GTK_WIDGET(window->gobj()))))
      ->activate();
  // The loop has not run since the tap, so the sync is known to be under way when the widgets go.
  ASSERT_TRUE(shell.vault().state().value().syncing);
  window.reset();
  status.reset();
  // The vault belongs to the shell's setup and outlives the line, so its state can still be
  // watched.
  EXPECT_TRUE(testing::runLoopUntil([&] { return !shell.vault().state().value().syncing; }, 10s));
}

TEST(AppShellUiTest, LooksInBothThemesWideAndCompact) {
  for (const auto brightness : {design::Brightness::light, design::Brightness::dark}) {
    for (const int width : {1100, 420}) {
      ShellWindow shell(width, brightness);
      // GTK widens a window whose content needs more room, so an equal width shows that the layout
      // fits, even at 420.
      EXPECT_EQ(gtk_widget_get_allocated_width(shell.window()), width); // not widened
      const std::string look = std::string(
                                   brightness == design::Brightness::light ? "light" : "dark") +
                               (width > 840 ? "-wide" : "-compact");
      shell.screenshot("shell-" + look);
      if (width <= 840) continue; // the sync status is the sidebar's
      shell.goOfflineWithAChange();
      testing::click(syncLineIn(shell.window()));
      // Waits for get_child_revealed, which turns true when the opening animation has ended;
      // get_reveal_child is true from its start and would let the screenshot catch a half-open
      // notice.
      ASSERT_TRUE(testing::runLoopUntil(
          [&] { return noticeIn(shell.window())->get_child_revealed(); }, 10s));
      testing::settle();
      shell.screenshot("shell-offline-notice-" + look);
    }
  }
}

} // namespace
} // namespace vesk
