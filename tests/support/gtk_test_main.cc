// main() for test programs that need GTK and a display: Xvfb is started when there is none.
#include "tests/support/test_environment.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  vesk::testing::prepareTestProcess();
  ::testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    vesk::testing::ensureDisplay();
    gtk_init(nullptr, nullptr);
  }
  return RUN_ALL_TESTS();
}
