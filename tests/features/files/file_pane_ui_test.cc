// A file pane over this device's files, driven with real input: a big folder, opening folders
// and going up to the root, new folder, rename and delete through their sheets, and the
// sentences of what fails; screenshots in both themes.
#include "app/core/files/local_file_source.h"
#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"
#include "app/features/files/file_pane.h"
#include "tests/features/files/preview_search.h"
#include "tests/support/run_loop.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// The pane over this device's files in a window, with the layer sheets and notices show on.
class PaneWindow {
public:
  explicit PaneWindow(design::Brightness brightness = design::Brightness::light, int width = 700)
      : m_pane((Gtk::Main::init_gtkmm_internals(), m_source), false, {}, nullptr) {
    m_style.apply(brightness);
    m_window.set_default_size(width, 640);
    m_layers.add(m_pane);
    m_window.add(m_layers);
    m_window.show_all();
    EXPECT_TRUE(testing::runLoopUntil([&] { return m_window.get_mapped(); }));
  }

  FilePane& pane() { return m_pane; }
  GtkWidget* window() { return GTK_WIDGET(m_window.gobj()); }
  bool shows(const std::string& text) {
    return testing::runLoopUntil(
        [&] {
          GtkWidget* label = testing::findVisibleLabel(window(), text);
          return label && gtk_widget_get_mapped(label);
        },
        5s);
  }
  void press(const std::string& name) {
    testing::settle(); // laid out where it shows
    GtkWidget* button = nullptr;
    ASSERT_TRUE(testing::runLoopUntil([&] {
      button = testing::findButtonNamed(window(), name);
      return button && gtk_widget_get_mapped(button);
    })) << name;
    testing::click(button);
  }
  // Waits for the pane to show folder, loaded.
  bool showsFolder(const std::string& folder) {
    return testing::runLoopUntil([&] { return !m_pane.loading() && m_pane.folder() == folder; },
                                 5s);
  }
  std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const FileEntry& entry : m_pane.entries()) all.push_back(entry.name);
    return all;
  }
  void screenshot(const std::string& name) {
    testing::settle();
    testing::writeScreenshot(window(), std::string(VESK_SCREENSHOT_DIR) + "/" + name + ".png");
  }

private:
  LocalFileSource m_source;
  FilePane m_pane;
  design::ThemeStyle m_style;
  Gtk::Window m_window;
  design::OverlayHost m_layers;
};

TEST(FilePaneUiTest, BrowsesABigFolderAndGoesUpToTheRoot) {
  testing::TempDir folder;
  std::filesystem::create_directory(folder.file("many"));
  for (int i = 0; i < 2000; ++i) {
    std::ofstream(folder.file("many/file-" + std::to_string(10000 + i) + ".log")) << i;
  }
  std::filesystem::create_directory(folder.file("many/Sub"));
  PaneWindow window;
  window.pane().load(folder.file("many"));
  ASSERT_TRUE(window.showsFolder(folder.file("many")));
  ASSERT_EQ(window.pane().entries().size(), 2002u);
  EXPECT_EQ(window.names()[0], "..");
  EXPECT_EQ(window.names()[1], "Sub"); // folders first
  EXPECT_TRUE(window.shows("file-10000.log"));
  // Rows filled while the skeleton showed still get the pane's width once shown.
  testing::settle();
  EXPECT_GT(
      gtk_widget_get_allocated_width(testing::findVisibleLabel(window.window(), "file-10000.log")),
      80);
  window.screenshot("file-pane-light");

  // A folder opens with a tap; "up" goes back, and at the root there is no way further up.
  testing::settle();
  GtkWidget* sub = testing::findVisibleLabel(window.window(), "Sub"); // its name, as a person taps
  testing::click(sub);
  ASSERT_TRUE(window.showsFolder(folder.file("many/Sub")));
  EXPECT_TRUE(window.shows("This folder is empty"));
  window.press("Go to the parent folder on This device");
  ASSERT_TRUE(window.showsFolder(folder.file("many")));
  window.pane().load("/");
  ASSERT_TRUE(window.showsFolder("/"));
  const std::vector<std::string> atRoot = window.names();
  EXPECT_EQ(std::count(atRoot.begin(), atRoot.end(), ".."), 0);
  EXPECT_FALSE(gtk_widget_get_sensitive(
      testing::findButtonNamed(window.window(), "Go to the parent folder on This device")));
}

TEST(FilePaneUiTest, NewFolderRenameAndDeleteThroughTheirSheets) {
  testing::TempDir folder;
  std::ofstream(folder.file("draft.txt")) << "words";
  PaneWindow window(design::Brightness::dark);
  window.pane().load(folder.path());
  ASSERT_TRUE(window.showsFolder(folder.path()));

  window.press("Create a folder on This device");
  testing::answerField(window.window(), "Folder name", "  reports  ");
  ASSERT_TRUE(
      testing::runLoopUntil([&] { return std::filesystem::is_directory(folder.file("reports")); }));
  ASSERT_TRUE(testing::runLoopUntil([&] { return window.names().size() == 3; }));

  window.press("Rename draft.txt");
  testing::answerField(window.window(), "New name", "final.txt");
  ASSERT_TRUE(
      testing::runLoopUntil([&] { return std::filesystem::exists(folder.file("final.txt")); }));

  // A folder with something in it is not deleted; the system's reason shows.
  std::ofstream(folder.file("reports/q1.txt")) << "1";
  window.press("Delete reports");
  ASSERT_TRUE(window.shows("Delete reports?"));
  EXPECT_TRUE(window.shows("The folder is removed from This device. This cannot be undone, and "
                           "it only works when the folder is empty."));
  window.screenshot("file-pane-delete-question-dark");
  window.press("Delete");
  ASSERT_TRUE(
      window.shows("Error removing file " + folder.file("reports") + ": Directory not empty."));
  EXPECT_TRUE(std::filesystem::exists(folder.file("reports")));

  window.press("Delete final.txt");
  ASSERT_TRUE(window.shows("The file is removed from This device. This cannot be undone."));
  window.press("Delete");
  ASSERT_TRUE(
      testing::runLoopUntil([&] { return !std::filesystem::exists(folder.file("final.txt")); }));
  ASSERT_TRUE(testing::runLoopUntil([&] { return window.names().size() == 2; }));
}

TEST(FilePaneUiTest, AFolderThatIsNotThereSaysSoAndTriesAgain) {
  testing::TempDir folder;
  PaneWindow window;
  window.pane().load(folder.file("later"));
  ASSERT_TRUE(window.shows("Could not open this folder"));
  EXPECT_TRUE(window.shows("There is no folder at " + folder.file("later") + "."));
  std::filesystem::create_directory(folder.file("later"));
  window.press("Try again"); // asks for the folder that failed, not the one shown before
  EXPECT_TRUE(window.showsFolder(folder.file("later")));
}

// Taps the entry's name, as a person does.
void tap(PaneWindow& window, const std::string& name) {
  testing::settle();
  GtkWidget* label = testing::findVisibleLabel(window.window(), name);
  ASSERT_NE(label, nullptr) << name;
  testing::click(label);
}

TEST(FilePaneUiTest, CompactTapsOfferPreviewsOfTextAndImages) {
  testing::TempDir folder;
  std::ofstream(folder.file("notes.txt")) << "first line\nsecond line\n";
  ASSERT_TRUE(testing::writeSmallPng(folder.file("dot.png")));
  std::ofstream(folder.file("broken.png")) << "\x89PNG but nothing after";
  ASSERT_TRUE(testing::writeHugePng(folder.file("huge.png")));
  for (const auto brightness : {design::Brightness::light, design::Brightness::dark}) {
    const std::string look = brightness == design::Brightness::light ? "light" : "dark";
    PaneWindow window(brightness, 480);
    window.pane().load(folder.path());
    ASSERT_TRUE(window.showsFolder(folder.path()));
    tap(window, "notes.txt");
    window.press("Preview");
    ASSERT_TRUE(testing::runLoopUntil([&] {
      return testing::findShownText(window.window(), "first line\nsecond line\n") != nullptr;
    }));
    window.screenshot("file-preview-text-" + look + "-compact");
    testing::pressKey(window.window(), GDK_KEY_Escape);
    testing::settle();
  }
  PaneWindow window(design::Brightness::light, 480);
  window.pane().load(folder.path());
  ASSERT_TRUE(window.showsFolder(folder.path()));
  tap(window, "dot.png");
  window.press("Preview");
  ASSERT_TRUE(testing::runLoopUntil(
      [&] { return testing::findShownImage(window.window(), 40) != nullptr; }));
  window.screenshot("file-preview-image-light-compact");
  testing::pressKey(window.window(), GDK_KEY_Escape);
  testing::settle();
  tap(window, "broken.png");
  window.press("Preview");
  EXPECT_TRUE(window.shows("This image could not be decoded."));
  testing::pressKey(window.window(), GDK_KEY_Escape);
  testing::settle();
  // A few kilobytes that describe 56 million pixels are refused before they are decoded.
  tap(window, "huge.png");
  window.press("Preview");
  EXPECT_TRUE(window.shows("This image is too large to preview."));
  testing::pressKey(window.window(), GDK_KEY_Escape);
  testing::settle();
  // Delete from the same sheet.
  tap(window, "notes.txt");
  window.press("Delete");
  ASSERT_TRUE(window.shows("Delete notes.txt?"));
  window.press("Delete");
  EXPECT_TRUE(
      testing::runLoopUntil([&] { return !std::filesystem::exists(folder.file("notes.txt")); }));
}

} // namespace
} // namespace vesk
