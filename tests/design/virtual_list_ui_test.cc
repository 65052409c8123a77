#include "app/design/virtual_list.h"
#include "tests/support/run_loop.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <string>

namespace vesk::design {
namespace {

// 10,000 rows of 48 with a gap of 2 in a window 400 high; each row a label naming its index.
class ListWindow {
public:
  std::string prefix = "row "; // what each row says before its index
  ListWindow()
      : m_list(48, 2, [] { return std::make_unique<Gtk::Label>(); },
               [this](Gtk::Widget& row, std::size_t index) {
                 ++m_binds;
                 static_cast<Gtk::Label&>(row).set_text(prefix + std::to_string(index));
               }) {
    m_window.set_default_size(300, 400);
    m_window.add(m_list);
    m_list.setCount(10'000);
    m_window.show_all();
    EXPECT_TRUE(testing::runLoopUntil([&] { return m_window.get_mapped(); }));
    testing::settle();
  }

  VirtualList& list() { return m_list; }
  int binds() const { return m_binds; }
  bool shows(const std::string& text) {
    GtkWidget* label = testing::findVisibleLabel(GTK_WIDGET(m_window.gobj()), text);
    return label && gtk_widget_get_mapped(label);
  }
  void scrollTo(double value) {
    m_list.get_vadjustment()->set_value(value);
    testing::settle();
  }

private:
  struct GtkmmReady {
    GtkmmReady() { Gtk::Main::init_gtkmm_internals(); }
  } m_ready;
  int m_binds = 0;
  Gtk::Window m_window;
  VirtualList m_list;
};

TEST(VirtualListUiTest, MakesRowsOnlyForTheViewAndRebindsThemAsItScrolls) {
  ListWindow window;
  const std::size_t made = window.list().rowsMade();
  EXPECT_LE(made, 14u); // 8 in view, one cut at the bottom, a few beyond
  EXPECT_TRUE(window.shows("row 0"));
  EXPECT_TRUE(window.shows("row 7"));
  EXPECT_FALSE(window.shows("row 40"));

  // Far down: the same widgets show other rows.
  window.scrollTo(5000 * 50);
  EXPECT_TRUE(window.shows("row 5000"));
  EXPECT_TRUE(window.shows("row 5007"));
  EXPECT_FALSE(window.shows("row 0"));
  EXPECT_EQ(window.list().rowsMade(), made);

  // One row further rebinds one row, not the screenful.
  const int before = window.binds();
  window.scrollTo(5001 * 50);
  EXPECT_EQ(window.binds() - before, 1);
  EXPECT_TRUE(window.shows("row 5001"));
  EXPECT_FALSE(window.shows("row 5000"));

  // The end is reachable, and a shorter list shows what it has.
  window.scrollTo(window.list().get_vadjustment()->get_upper());
  EXPECT_TRUE(window.shows("row 9999"));
  window.list().setCount(3);
  testing::settle();
  EXPECT_TRUE(window.shows("row 0"));
  EXPECT_TRUE(window.shows("row 2"));
  EXPECT_FALSE(window.shows("row 3"));
  window.list().setCount(0);
  testing::settle();
  EXPECT_FALSE(window.shows("row 0"));
}

// Rows that left the view and come back show the list as it is now, not as it was.
TEST(VirtualListUiTest, RowsComingBackIntoViewShowTheListAsItIsNow) {
  ListWindow window;
  window.scrollTo(9'000 * 50);
  window.prefix = "changed ";
  window.list().setCount(10'000); // the same length, other contents
  window.scrollTo(8'990 * 50);
  for (int index = 8'990; index < 8'997; ++index) {
    EXPECT_TRUE(window.shows("changed " + std::to_string(index))) << index;
  }
  window.scrollTo(9'000 * 50);
  EXPECT_TRUE(window.shows("changed 9000"));
  EXPECT_FALSE(window.shows("row 9000"));
}

} // namespace
} // namespace vesk::design
