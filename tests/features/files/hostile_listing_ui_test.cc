// A file pane over a host whose SFTP server misbehaves on purpose: a folder listed without end
// stops at the listing's limit with a notice while the loop keeps turning, and names that would
// lead out of a folder never show as rows.
#include "app/core/files/sftp_file_source.h"
#include "app/core/ssh/ssh_service.h"
#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"
#include "app/features/files/file_pane.h"
#include "tests/support/run_loop.h"
#include "tests/support/screenshot.h"
#include "tests/support/sshd.h"
#include "tests/support/tick_watch.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <cstdio>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::runUntilDone;

// A pane over the host's files, the host's SFTP server being the scripted one in mode.
class HostilePane {
public:
  explicit HostilePane(const std::string& mode) : m_server(configFor(mode)) {
    SshConnectRequest request = testing::pinnedRequest(m_server.sshd());
    request.credentials.privateKey = SecretText(m_server.key().privateKey);
    m_connection = runUntilDone(m_service.connect(std::move(request)));
    m_source = std::make_unique<SftpFileSource>(runUntilDone(m_connection->sftp()), "web-1");
    m_pane = std::make_unique<FilePane>(*m_source, true, FilePaneActions{}, nullptr);
    m_style.apply(design::Brightness::light);
    m_window.set_default_size(700, 640);
    m_layers.add(*m_pane);
    m_window.add(m_layers);
    m_window.show_all();
    EXPECT_TRUE(testing::runLoopUntil([&] { return m_window.get_mapped(); }));
  }

  FilePane& pane() { return *m_pane; }
  GtkWidget* window() { return GTK_WIDGET(m_window.gobj()); }
  bool loaded() {
    return testing::runLoopUntil([&] { return !m_pane->loading() && !m_pane->folder().empty(); },
                                 120s);
  }

private:
  // sshd's lines for the scripted server; first of all, gtkmm is made ready for the widgets.
  static std::vector<std::string> configFor(const std::string& mode) {
    Gtk::Main::init_gtkmm_internals();
    return {"Subsystem sftp /usr/bin/python3 " VESK_SCRIPTED_SFTP_SERVER " " + mode};
  }

  testing::KeyedSshd m_server;
  SshService m_service{[] { return std::int64_t{1'700'000'000'000}; }};
  std::unique_ptr<SshConnection> m_connection;
  std::unique_ptr<SftpFileSource> m_source;
  std::unique_ptr<FilePane> m_pane;
  design::ThemeStyle m_style;
  Gtk::Window m_window;
  design::OverlayHost m_layers;
};

TEST(HostileListingUiTest, AListingWithoutEndStopsAtItsLimitWhileTheLoopKeepsTurning) {
  HostilePane host("endless");
  testing::TickWatch watch;
  ASSERT_TRUE(host.loaded());
  EXPECT_EQ(host.pane().folder(), "/hostile");
  EXPECT_EQ(host.pane().entries().size(), kMostListedEntries + 1); // and ".."
  EXPECT_TRUE(host.pane().listingCut());
  GtkWidget* notice = testing::findVisibleLabel(host.window(), "Showing the first 100,000 entries.");
  ASSERT_TRUE(notice);
  EXPECT_TRUE(gtk_widget_get_mapped(notice));
  testing::settle();
  EXPECT_GE(watch.ticks(), 5);
  EXPECT_LE(watch.longestGap(), 150ms); // never more than 50 ms late
  std::printf("Longest gap between 100 ms ticks while the folder opened: %lld ms\n",
              static_cast<long long>(watch.longestGap().count()));
  testing::writeScreenshot(host.window(),
                           std::string(VESK_SCREENSHOT_DIR) + "/file-pane-listing-cut.png");
}

TEST(HostileListingUiTest, NamesThatLeadOutOfTheFolderShowNoRow) {
  HostilePane host("names");
  ASSERT_TRUE(host.loaded());
  ASSERT_EQ(host.pane().entries().size(), 2u);
  EXPECT_EQ(host.pane().entries()[1].name, "good.txt");
  EXPECT_FALSE(host.pane().listingCut());
  testing::settle();
  EXPECT_TRUE(testing::findVisibleLabel(host.window(), "good.txt"));
  EXPECT_FALSE(testing::findVisibleLabel(host.window(), "a/../b"));
  EXPECT_FALSE(testing::findVisibleLabel(host.window(), "../../.bashrc"));
}

} // namespace
} // namespace vesk
