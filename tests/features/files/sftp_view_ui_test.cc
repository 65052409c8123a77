// The file browser of a files session in the real app, against the fixture sshd's sftp-server:
// both sides listed and browsed, files dragged between the panes with the pointer, dropped from
// another program's window, picked for upload, saved from a compact window, previewed, renamed,
// made and deleted on the host, and the failures a person meets said in a sentence.
#include "app/features/files/file_row.h"
#include "app/features/files/sftp_view.h"
#include "tests/features/files/preview_search.h"
#include "tests/features/sessions/hosts_app.h"
#include "tests/support/child_process.h"
#include "tests/support/real_app.h"
#include "tests/support/run_loop.h"
#include "tests/support/sshd.h"
#include "tests/support/sync_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace vesk {
namespace {

using namespace std::chrono_literals;

std::string randomBytes(std::size_t size) {
  std::mt19937_64 generator(size);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The app signed in, with a files session open on the test's sshd and its browser shown.
class FilesApp {
public:
  FilesApp(const testing::SyncServer& server, testing::KeyedSshd& sshd, int width = 1100,
           const char* theme = "light")
      : m_app(server, 1100, theme) {
    m_app.save(sshd.host("files"));
    m_session = m_app.browseFiles("files");
    EXPECT_TRUE(m_app.app().waitFor([&] { return m_app.app().shows("Accept and pin"); }));
    m_app.app().press("Accept and pin");
    EXPECT_TRUE(m_app.reaches(m_session, SessionPhase::connected));
    // Opened where the host's row offers "Browse files", then narrowed as a person may.
    gtk_window_resize(GTK_WINDOW(window()), width, 820);
    EXPECT_TRUE(testing::runLoopUntil([&] { return findView() != nullptr; }, 10s));
    testing::settle();
  }

  testing::RealApp& app() { return m_app.app(); }
  testing::HostsApp& hosts() { return m_app; }
  const std::string& session() const { return m_session; }
  GtkWidget* window() { return m_app.app().window(); }
  SftpView& view() { return *findView(); }
  FilePane& local() { return view().localPane(); }
  FilePane& host() { return view().hostPane(); }

  // Shows folder in the pane (where a person would have browsed to).
  bool opens(FilePane& pane, const std::string& folder) {
    pane.load(folder);
    return showsFolder(pane, folder);
  }
  bool showsFolder(FilePane& pane, const std::string& folder) {
    return testing::runLoopUntil([&] { return !pane.loading() && pane.folder() == folder; }, 10s);
  }
  // The row of the entry named name in the pane, once it shows.
  GtkWidget* row(FilePane& pane, const std::string& name) {
    GtkWidget* found = nullptr;
    testing::runLoopUntil([&] {
      found = testing::findWidget(GTK_WIDGET(pane.gobj()), [&](GtkWidget* widget) {
        auto* row = dynamic_cast<FileRow*>(Glib::wrap(widget, true));
        return row && gtk_widget_get_mapped(widget) && row->entry().name == name;
      });
      return found != nullptr;
    });
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void press(const std::string& name) {
    testing::settle();
    m_app.app().press(name);
  }
  bool shows(const std::string& text) {
    return testing::runLoopUntil([&] { return m_app.app().shows(text); }, 20s);
  }
  // Drags the entry's row onto the other pane with the pointer; whileOver runs before the drop.
  void drag(FilePane& from, const std::string& name, FilePane& onto,
            const std::function<void()>& whileOver = {}) {
    GtkWidget* dragged = row(from, name);
    ASSERT_NE(dragged, nullptr);
    int x = 0;
    int y = 0;
    testing::screenCentreOf(GTK_WIDGET(onto.gobj()), x, y);
    testing::dragTo(dragged, x, y, whileOver);
  }
  void screenshot(const std::string& name) {
    testing::settle();
    m_app.app().screenshot(name);
  }
  // Drags name from the local folder onto the host's folder; true once `bytes` have gone.
  bool uploadUnderWay(const std::string& localFolder, const std::string& name,
                      const std::string& hostFolder, std::uint64_t bytes) {
    if (!opens(local(), localFolder) || !opens(host(), hostFolder)) return false;
    drag(local(), name, host());
    return testing::runLoopUntil(
        [&] {
          const std::optional<TransferProgress>& shown = view().transferShown();
          return shown && shown->done >= bytes;
        },
        60s);
  }

private:
  SftpView* findView() {
    GtkWidget* found = testing::findWidget(window(), [](GtkWidget* widget) {
      return gtk_widget_get_mapped(widget) &&
             gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-sftp-view");
    });
    return found ? dynamic_cast<SftpView*>(Glib::wrap(found, true)) : nullptr;
  }

  testing::HostsApp m_app;
  std::string m_session;
};

bool outlined(FilePane& pane) {
  return gtk_style_context_has_class(gtk_widget_get_style_context(GTK_WIDGET(pane.gobj())),
                                     "drop-target");
}

TEST(SftpViewUiTest, BrowsesBothSidesAndDragsABigFileThereAndBack) {
  testing::SyncServer server;
  testing::KeyedSshd sshd;
  testing::TempDir here;
  testing::TempDir there;
  testing::TempDir back;
  for (int i = 0; i < 2000; ++i) {
    std::ofstream(there.file("entry-" + std::to_string(10000 + i) + ".txt")) << i;
  }
  std::filesystem::create_directory(there.file("nested"));
  const std::string content = randomBytes(50 * 1024 * 1024);
  std::ofstream(here.file("big.bin"), std::ios::binary) << content;
  FilesApp app(server, sshd);

  // The host's side: a folder of 2,000 entries, scrolled to its end; a folder opened with a
  // tap and left through its parent entry; the root has no parent entry.
  ASSERT_TRUE(app.opens(app.host(), there.path()));
  EXPECT_EQ(app.host().entries().size(), 2002u); // "..", "nested" and the files
  GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(
      gtk_widget_get_ancestor(app.row(app.host(), "nested"), GTK_TYPE_SCROLLED_WINDOW)));
  gtk_adjustment_set_value(scroll, gtk_adjustment_get_upper(scroll));
  EXPECT_NE(app.row(app.host(), "entry-11999.txt"), nullptr);
  gtk_adjustment_set_value(scroll, 0);
  testing::click(app.row(app.host(), "nested"));
  ASSERT_TRUE(app.showsFolder(app.host(), there.file("nested")));
  testing::click(app.row(app.host(), ".."));
  ASSERT_TRUE(app.showsFolder(app.host(), there.path()));
  ASSERT_TRUE(app.opens(app.host(), "/"));
  for (const FileEntry& entry : app.host().entries()) EXPECT_FALSE(entry.isParent());

  // This device to the host and back, with the pointer, the bar moving meanwhile.
  ASSERT_TRUE(app.opens(app.local(), here.path()));
  ASSERT_TRUE(app.opens(app.host(), there.path()));
  std::set<std::uint64_t> seen;
  bool outlinedWhileOver = false;
  app.drag(app.local(), "big.bin", app.host(), [&] { outlinedWhileOver = outlined(app.host()); });
  EXPECT_TRUE(outlinedWhileOver);
  EXPECT_FALSE(outlined(app.host()));
  const auto watch = [&] {
    if (const std::optional<TransferProgress>& shown = app.view().transferShown()) {
      EXPECT_EQ(shown->label, "Uploading big.bin");
      EXPECT_EQ(shown->total, content.size());
      seen.insert(shown->done);
    }
  };
  ASSERT_TRUE(testing::runLoopUntil(
      [&] {
        watch();
        return !seen.empty() && *seen.rbegin() > content.size() / 4;
      },
      60s));
  app.screenshot("sftp-view-transfer-light-wide");
  ASSERT_TRUE(testing::runLoopUntil(
      [&] {
        watch();
        return app.app().shows("Uploaded big.bin");
      },
      120s));
  EXPECT_GT(seen.size(), 3u);
  EXPECT_FALSE(app.view().transferShown());
  EXPECT_TRUE(fileText(there.file("big.bin")) == content);

  ASSERT_TRUE(app.opens(app.local(), back.path()));
  ASSERT_NE(app.row(app.host(), "big.bin"), nullptr);
  app.drag(app.host(), "big.bin", app.local());
  ASSERT_TRUE(app.shows("Saved big.bin"));
  EXPECT_TRUE(fileText(back.file("big.bin")) == content);
  EXPECT_NE(app.row(app.local(), "big.bin"), nullptr); // the pane was loaded again

  // A row dragged back onto its own pane is refused.
  bool takenBack = true;
  app.drag(app.local(), "big.bin", app.local(), [&] { takenBack = outlined(app.local()); });
  EXPECT_FALSE(takenBack);
  testing::settle();
  EXPECT_FALSE(app.view().transferShown());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(back.path()), {}), 1);
}

TEST(SftpViewUiTest, FilesDroppedFromAnotherProgramAndPickedGoUp) {
  testing::SyncServer server;
  testing::KeyedSshd sshd;
  testing::TempDir here;
  testing::TempDir there;
  std::ofstream(here.file("one.txt")) << "first";
  std::ofstream(here.file("two.txt")) << "second";
  std::filesystem::create_directory(here.file("a folder"));
  std::ofstream(here.file("a folder/inside.txt")) << "never copied";
  FilesApp app(server, sshd);
  ASSERT_TRUE(app.opens(app.host(), there.path()));

  // A second program offers the files and a folder as a file manager does.
  testing::ChildProcess source({VESK_URI_DRAG_SOURCE, "1200", "100", here.file("one.txt"),
                                here.file("a folder"), here.file("two.txt")},
                               {.captureOutput = true});
  ASSERT_EQ(source.readLine(), "ready");
  testing::settle();
  int x = 0;
  int y = 0;
  testing::screenCentreOf(GTK_WIDGET(app.host().gobj()), x, y);
  bool outlinedWhileOver = false;
  testing::dragBetween(app.window(), 1350, 200, x, y,
                       [&] { outlinedWhileOver = outlined(app.host()); });
  EXPECT_TRUE(outlinedWhileOver);
  ASSERT_TRUE(testing::runLoopUntil(
      [&] { return fileText(there.file("two.txt")) == "second" && app.shows("Uploaded two.txt"); },
      20s));
  EXPECT_EQ(fileText(there.file("one.txt")), "first");
  EXPECT_FALSE(std::filesystem::exists(there.file("a folder")));
  source.terminate();

  // Picked in the desktop's open dialog from the bar.
  std::ofstream(here.file("picked.txt")) << "chosen";
  app.press("Upload a file to the host");
  GtkWindow* dialog = testing::shownFileChooser();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::selectInFileChooser(dialog, here.file("picked.txt")));
  gtk_button_clicked(GTK_BUTTON(testing::findButtonNamed(GTK_WIDGET(dialog), "Open")));
  ASSERT_TRUE(app.shows("Uploaded picked.txt"));
  EXPECT_EQ(fileText(there.file("picked.txt")), "chosen");

  app.press("Download a file from the host");
  EXPECT_TRUE(app.shows("Drag a file from the right pane to the left to download it."));
}

TEST(SftpViewUiTest, FoldersAreMadeRenamedAndEmptiedThenDeletedOnBothSides) {
  testing::SyncServer server;
  testing::KeyedSshd sshd;
  testing::TempDir here;
  testing::TempDir there;
  FilesApp app(server, sshd, 1100, "dark");
  struct Side {
    FilePane& pane;
    std::string folder;
    std::string label;
    std::string refusal; // of a folder that is not empty
  };
  const Side sides[] = {{app.host(), there.path(), "files", "The server could not complete that."},
                        {app.local(), here.path(), "This device",
                         "Error removing file " + here.file("reports") + ": Directory not empty."}};
  for (const Side& side : sides) {
    SCOPED_TRACE(side.label);
    const auto at = [&](const std::string& name) { return side.folder + "/" + name; };
    std::ofstream(at("draft.txt")) << "words";
    ASSERT_TRUE(app.opens(side.pane, side.folder));
    app.press("Create a folder on " + side.label);
    testing::answerField(app.window(), "Folder name", " reports ");
    ASSERT_TRUE(
        testing::runLoopUntil([&] { return std::filesystem::is_directory(at("reports")); }));
    std::ofstream(at("reports/q1.txt")) << "1";
    app.press("Rename draft.txt");
    testing::answerField(app.window(), "New name", "final.txt");
    ASSERT_TRUE(testing::runLoopUntil([&] { return std::filesystem::exists(at("final.txt")); }));

    // A folder with something in it stays, and the reason shows; emptied first, it goes.
    app.press("Delete reports");
    ASSERT_TRUE(app.shows("The folder is removed from " + side.label +
                          ". This cannot be undone, and it only works when the folder is empty."));
    if (&side.pane == &app.host()) app.screenshot("sftp-view-delete-question-dark-wide");
    app.press("Delete");
    ASSERT_TRUE(app.shows(side.refusal));
    EXPECT_TRUE(std::filesystem::exists(at("reports/q1.txt")));
    testing::click(app.row(side.pane, "reports"));
    ASSERT_TRUE(app.showsFolder(side.pane, at("reports")));
    app.press("Delete q1.txt");
    app.press("Delete");
    ASSERT_TRUE(testing::runLoopUntil([&] { return side.pane.entries().size() == 1; }));
    app.press("Go to the parent folder on " + side.label);
    ASSERT_TRUE(app.showsFolder(side.pane, side.folder));
    app.press("Delete reports");
    app.press("Delete");
    ASSERT_TRUE(testing::runLoopUntil([&] { return !std::filesystem::exists(at("reports")); }));
    EXPECT_TRUE(testing::runLoopUntil([&] { return side.pane.entries().size() == 2; }));
  }
}

// A compact window in each look: the host's side alone with "Upload a file", and a tapped file's
// sheet with a preview of text and of an image, "Save or share" and the delete question.
class CompactSftpViewUiTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CompactSftpViewUiTest, ShowsTheHostAloneWithPreviewsSaveAndDelete) {
  const std::string look = GetParam();
  testing::SyncServer server;
  testing::KeyedSshd sshd;
  testing::TempDir there;
  testing::TempDir saved;
  std::ofstream(there.file("notes.txt")) << "first line\nsecond line\n";
  ASSERT_TRUE(testing::writeSmallPng(there.file("dot.png")));
  FilesApp app(server, sshd, 700, look.c_str());
  ASSERT_TRUE(app.opens(app.host(), there.path()));
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(app.local().gobj())));
  EXPECT_EQ(testing::findButtonNamed(app.window(), "Upload a file to the host"), nullptr);
  GtkWidget* upload = testing::findButtonNamed(app.window(), "Upload a file");
  ASSERT_NE(upload, nullptr);
  EXPECT_TRUE(gtk_widget_get_mapped(upload));
  app.screenshot("sftp-view-" + look + "-compact");

  testing::click(app.row(app.host(), "notes.txt"));
  app.press("Preview");
  ASSERT_TRUE(testing::runLoopUntil(
      [&] { return testing::findShownText(app.window(), "first line\nsecond line\n"); }, 10s));
  app.screenshot("sftp-view-preview-text-" + look + "-compact");
  testing::pressKey(app.window(), GDK_KEY_Escape);
  testing::settle();
  testing::click(app.row(app.host(), "dot.png"));
  app.press("Preview");
  ASSERT_TRUE(
      testing::runLoopUntil([&] { return testing::findShownImage(app.window(), 40); }, 10s));
  testing::pressKey(app.window(), GDK_KEY_Escape);
  testing::settle();

  testing::click(app.row(app.host(), "dot.png"));
  app.press("Delete");
  ASSERT_TRUE(app.shows("The file is removed from files. This cannot be undone."));
  app.screenshot("sftp-view-delete-question-" + look + "-compact");
  app.press("Delete");
  EXPECT_TRUE(
      testing::runLoopUntil([&] { return !std::filesystem::exists(there.file("dot.png")); }));

  // Saved where the person chooses on this device.
  testing::click(app.row(app.host(), "notes.txt"));
  app.press("Save or share");
  GtkWindow* dialog = testing::shownFileChooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(dialog), "Save notes.txt");
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), saved.path().c_str());
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "kept notes.txt");
  testing::runLoopUntil([] { return false; }, 300ms); // the folder is taken in
  gtk_button_clicked(GTK_BUTTON(testing::findButtonNamed(GTK_WIDGET(dialog), "Save")));
  ASSERT_TRUE(app.shows("Downloaded notes.txt"));
  EXPECT_EQ(fileText(saved.file("kept notes.txt")), "first line\nsecond line\n");
}

INSTANTIATE_TEST_SUITE_P(Looks, CompactSftpViewUiTest, ::testing::Values("light", "dark"));

TEST(SftpViewUiTest, AReadOnlyServerRefusesAndAFileGoneMeanwhileSaysSo) {
  testing::SyncServer server;
  testing::KeyedSshd sshd({"Subsystem sftp /usr/lib/openssh/sftp-server -R"});
  testing::TempDir here;
  testing::TempDir there;
  std::ofstream(here.file("mine.txt")) << "local";
  std::ofstream(there.file("gone.txt")) << "soon deleted";
  FilesApp app(server, sshd);
  ASSERT_TRUE(app.opens(app.local(), here.path()));
  ASSERT_TRUE(app.opens(app.host(), there.path()));

  app.drag(app.local(), "mine.txt", app.host());
  ASSERT_TRUE(app.shows("The server refused access to that."));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(there.path()), {}), 1);

  ASSERT_NE(app.row(app.host(), "gone.txt"), nullptr);
  std::filesystem::remove(there.file("gone.txt"));
  app.drag(app.host(), "gone.txt", app.local());
  ASSERT_TRUE(app.shows("That file or folder is not there any more."));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(here.path()), {}), 1);
}

TEST(SftpViewUiTest, ACutConnectionEndsTheTransferAndLeavesNoFileAsIfComplete) {
  testing::SyncServer server;
  testing::KeyedSshd sshd;
  testing::TempDir here;
  testing::TempDir there;
  std::ofstream(here.file("big.bin"), std::ios::binary) << randomBytes(64 * 1024 * 1024);
  FilesApp app(server, sshd, 1100, "dark");
  // Cut at once when a quarter has gone, so the transfer cannot end first.
  ASSERT_TRUE(app.uploadUnderWay(here.path(), "big.bin", there.path(), 16 * 1024 * 1024));
  app.app().screenshot("sftp-view-transfer-dark-wide");
  SftpView& view = app.view(); // the session keeps it while the lost card shows
  for (const int pid : sshd.sshd().sessionProcesses()) ::kill(pid, SIGKILL);
  ASSERT_TRUE(app.shows("Connection to files lost"));
  EXPECT_TRUE(testing::runLoopUntil([&] { return !view.transferShown(); }));
  EXPECT_FALSE(std::filesystem::exists(there.file("big.bin")));
}

// Locking hides the sessions, not their work: an upload goes on behind the unlock screen and says
// how it went once the vault is unlocked; a files session whose link is cut then says it is lost.
TEST(SftpViewUiTest, ATransferGoesOnWhileLockedAndACutLinkShowsTheLostCard) {
  testing::SyncServer server;
  testing::KeyedSshd sshd;
  testing::TempDir here;
  testing::TempDir there;
  const std::string content = randomBytes(64 * 1024 * 1024);
  std::ofstream(here.file("big.bin"), std::ios::binary) << content;
  FilesApp app(server, sshd);
  ASSERT_TRUE(app.uploadUnderWay(here.path(), "big.bin", there.path(), 1));
  app.press("Lock");
  ASSERT_TRUE(app.shows("Unlock"));
  // Complete on the host under its own name while the vault is locked.
  ASSERT_TRUE(testing::runLoopUntil(
      [&] {
        return std::filesystem::exists(there.file("big.bin")) &&
               std::filesystem::file_size(there.file("big.bin")) == content.size();
      },
      120s));
  EXPECT_EQ(fileText(there.file("big.bin")), content);
  app.app().type("Master password", testing::kAccountPassword);
  app.press("Unlock");
  ASSERT_TRUE(app.shows("Uploaded big.bin"));
  EXPECT_EQ(app.hosts().phase(app.session()), SessionPhase::connected);

  for (const int pid : sshd.sshd().sessionProcesses()) ::kill(pid, SIGKILL);
  ASSERT_TRUE(app.hosts().reaches(app.session(), SessionPhase::closed));
  EXPECT_TRUE(app.shows("Connection to files lost"));
  app.screenshot("sftp-view-lost-light-wide");
  app.press("Reconnect");
  EXPECT_TRUE(app.hosts().reaches(app.session(), SessionPhase::connected));
}

} // namespace
} // namespace vesk
