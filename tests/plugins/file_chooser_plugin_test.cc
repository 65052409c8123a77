/*
 * Drives the file chooser plugin through real GTK dialogs, in the way a user would, and compares
 * what comes back with the path that was picked. A Harness supplies the parent window and the
 * registry through which the plugin is reached; answerOf starts the chooser's task, turns the loop
 * until a dialog is mapped, hands that dialog to the test and waits for the answer. The last test
 * does without answerOf, since it has to drop the task while the dialog is still open.
 */
#include "app/core/async/task_scope.h"
#include "app/platform/platform_registry.h"
#include "tests/support/plugin_registration.h"
#include "plugins/file_chooser/file_chooser_plugin.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Answer = std::optional<std::string>;

struct Harness {
  Harness() : window(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    gtk_widget_show(window);
    testing::registerPlugin(registry, kVeskFileChooserPluginName,
                            vesk_file_chooser_plugin_register_with_registrar, window);
  }
  // This body runs before the members are destroyed, so the window goes while the registry still
  // exists.
  ~Harness() { gtk_widget_destroy(window); }
  FileChooser& chooser() { return *registry.fileChooser(); }

  GtkWidget* window;
  PlatformRegistry registry;
};

// Runs the chooser's task, and once its dialog is up lets act() work the dialog as a person
// would; gives the chooser's answer.
Answer answerOf(Task<Answer> task, const std::function<void(GtkWidget* dialog)>& act) {
  Answer answer;
  bool done = false;
  // Declared after answer and done, so it is destroyed before them: the task writes to both by
  // reference. The lambda takes parameters and captures nothing, because captures would live in a
  // temporary closure that is gone by the time the coroutine resumes.
  TaskScope scope;
  scope.spawn([](Task<Answer> t, Answer& out, bool& finished) -> Task<void> {
    out = co_await std::move(t);
    finished = true;
  }(std::move(task), answer, done));
  GtkWindow* dialog = nullptr;
  EXPECT_TRUE(testing::runLoopUntil([&] {
    dialog = testing::findToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
    return dialog && gtk_widget_get_mapped(GTK_WIDGET(dialog));
  }));
  if (!dialog) return std::nullopt;
  testing::runLoopUntil([] { return false; }, 200ms); // let the folder load
  act(GTK_WIDGET(dialog));
  EXPECT_TRUE(testing::runLoopUntil([&] { return done; }));
  return answer;
}

void press(GtkWidget* dialog, const std::string& buttonName) {
  GtkWidget* button = testing::findButtonNamed(dialog, buttonName);
  // A failed ASSERT leaves press alone, not the test, so answerOf would then go on to wait for an
  // answer.
  ASSERT_NE(button, nullptr) << "no button named " << buttonName;
  gtk_button_clicked(GTK_BUTTON(button));
}

TEST(FileChooserPluginTest, OpenAnswersTheChosenFile) {
  testing::TempDir dir;
  std::ofstream(dir.file("hosts.conf")) << "Host db\n";
  Harness harness;
  const Answer answer = answerOf(
      harness.chooser().openFile({.title = "Import SSH config", .startFolder = dir.path()}),
      [&](GtkWidget* dialog) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Import SSH config");
        EXPECT_TRUE(testing::selectInFileChooser(GTK_WINDOW(dialog), dir.file("hosts.conf")));
        press(dialog, "Open");
      });
  EXPECT_EQ(answer, dir.file("hosts.conf"));
}

TEST(FileChooserPluginTest, CancelAnswersNothing) {
  Harness harness;
  const Answer answer = answerOf(harness.chooser().openFile({.title = "Open key"}),
                                 [](GtkWidget* dialog) { press(dialog, "Cancel"); });
  EXPECT_EQ(answer, std::nullopt);
}

TEST(FileChooserPluginTest, SaveOffersTheSuggestedNameInTheStartFolder) {
  testing::TempDir dir;
  Harness harness;
  const Answer answer = answerOf(harness.chooser().chooseSaveLocation(
                                     {.title = "Export hosts",
                                      .suggestedName = "vesk-hosts.conf",
                                      .startFolder = dir.path()}),
                                 [](GtkWidget* dialog) { press(dialog, "Save"); });
  EXPECT_EQ(answer, dir.file("vesk-hosts.conf"));
}

TEST(FileChooserPluginTest, CancelledTaskTakesTheDialogDown) {
  Harness harness;
  {
    // Leaving the block destroys the scope while openFile still waits; the harness and its window
    // live on, so the dialog cannot have gone with its parent.
    TaskScope scope;
    scope.spawn([](FileChooser& chooser) -> Task<void> {
      OpenFileOptions options{.title = "Abandoned"};
      co_await chooser.openFile(std::move(options));
    }(harness.chooser()));
    EXPECT_TRUE(testing::runLoopUntil(
        [] { return testing::findToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG) != nullptr; }));
  }
  EXPECT_TRUE(testing::runLoopUntil(
      [] { return testing::findToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG) == nullptr; }));
}

} // namespace
} // namespace vesk
