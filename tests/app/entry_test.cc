/*
 * Starts the engine's view inside a GTK window and runs the main loop until the app's entry has
 * drawn. One test looks for the opening label and a progress bar in the widget tree, and another
 * lets exceptions escape from a toolkit callback and a detached task and expects both in the list
 * that recent() returns. Nothing progresses unless the loop runs, so the tests wait with
 * runLoopUntil and a time limit. The last test checks the path of the data directory.
 */
#include "app/core/app_paths.h"
#include "app/core/async/task_scope.h"
#include "app/core/async/timer.h"
#include "app/core/feedback.h"
#include "app/engine/view.h"
#include "tests/support/run_loop.h"
#include "tests/support/widget_search.h"

#include <glib.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// The engine's view in a window, as the launcher sets it up, with the given entry arguments.
struct ShownView {
  // Taken by value so that the terminating null pointer, which marks the end of a C argument
  // array, can be added to a private copy.
  explicit ShownView(std::vector<const char*> arguments) {
    arguments.push_back(nullptr);
    VeskProject* project = vesk_project_new();
    vesk_project_set_entry_arguments(project, const_cast<char**>(arguments.data()));
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view = vesk_view_new(project);
    g_object_unref(project);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // Connected before the view is shown and realized, so the first frame cannot slip by unseen.
    // The handler writes through the address of firstFrame, so a ShownView must stay where it was
    // built.
    g_signal_connect_swapped(view, "first-frame", G_CALLBACK(+[](bool* flag) { *flag = true; }),
                             &firstFrame);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_realize(GTK_WIDGET(view));
  }
  ~ShownView() { gtk_widget_destroy(window); }

  GtkWidget* window;
  VeskView* view;
  bool firstFrame = false;
};

GtkWidget* labelWithText(GtkWidget* root, const std::string& text) {
  return testing::findWidget(root, [&](GtkWidget* widget) {
    return GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget));
  });
}

TEST(EntryTest, FirstFrameComesWithTheStartingView) {
  ShownView shown({"--flag", "value"});
  EXPECT_FALSE(shown.firstFrame); // the entry runs on the loop, after registration
  ASSERT_TRUE(testing::runLoopUntil([&] { return shown.firstFrame; }, 10s));
  // The constructor shows the view but not the window, and a widget cannot be mapped until its
  // toplevel is.
  gtk_widget_show(shown.window);
  GtkWidget* label = labelWithText(shown.window, "Opening Vesk");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(testing::runLoopUntil([&] { return gtk_widget_get_mapped(label); }, 5s));
  EXPECT_NE(testing::findWidget(shown.window,
                                [](GtkWidget* widget) {
                                  AtkObject* accessible = gtk_widget_get_accessible(widget);
                                  return atk_object_get_role(accessible) ==
                                         ATK_ROLE_PROGRESS_BAR;
                                }),
            nullptr);
}

TEST(EntryTest, FailuresNothingCaughtReachTheErrorRing) {
  ShownView shown({});
  ASSERT_TRUE(testing::runLoopUntil([&] { return shown.firstFrame; }, 10s));
  // Earlier tests in the same process may have left entries, so the wait below counts from here.
  const std::size_t before = recent().size();

  // A toolkit callback that throws.
  Glib::signal_idle().connect_once([] { throw std::runtime_error("toolkit callback failed"); });
  // A detached task that fails.
  TaskScope scope;
  scope.spawn([]() -> Task<void> {
    co_await sleepFor(1ms);
    throw std::logic_error("background work failed");
  }());

  ASSERT_TRUE(testing::runLoopUntil([&] { return recent().size() >= before + 2; }, 5s));
  // The two failures may arrive in either order, so the entries are joined and searched. The "#0 "
  // right after the message checks that a stack trace follows it.
  const std::vector<std::string> entries = recent();
  std::string all;
  for (const std::string& entry : entries) all += entry + "\n";
  EXPECT_NE(all.find("std::runtime_error: toolkit callback failed\n#0 "), std::string::npos);
  EXPECT_NE(all.find("std::logic_error: background work failed\n#0 "), std::string::npos);
}

TEST(AppPathsTest, DataDirectoryIsTheXdgDataDirectoryJoinedWithTheIdentifier) {
  EXPECT_EQ(dataDirectory(), std::string(g_get_user_data_dir()) + "/dev.vesk.Vesk");
}

} // namespace
} // namespace vesk
