#include "app/platform/platform_registry.h"
#include "tests/support/plugin_registration.h"
#include "plugins/webview/webview_plugin.h"
#include "tests/support/run_loop.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// WebKitGTK comes from a module loaded when the first web view opens; GCC 12's LeakSanitizer
// crashes walking the thread-local storage of such modules, so this program's leak check leaves
// thread-local storage out.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

namespace vesk {
namespace {

using namespace std::chrono_literals;

struct Harness {
  Harness() : window(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    testing::registerPlugin(registry, kVeskWebViewPluginName,
                            vesk_webview_plugin_register_with_registrar, window);
  }
  ~Harness() { gtk_widget_destroy(window); }
  WebViews& webViews() { return *registry.webViews(); }

  GtkWidget* window;
  PlatformRegistry registry;
};

// A page that, once loaded, navigates on to the next one.
void writePage(const std::string& path, const std::string& next) {
  std::ofstream(path) << "<!doctype html><title>step</title><script>"
                      << "window.location.href = '" << next << "';</script>";
}

bool contains(const std::vector<std::string>& urls, const std::string& part) {
  return std::any_of(urls.begin(), urls.end(),
                     [&](const std::string& url) { return url.find(part) != std::string::npos; });
}

TEST(WebViewPluginTest, EveryNavigationIsDecidedByTheApp) {
  testing::TempDir dir;
  const std::string base = "file://" + dir.path();
  writePage(dir.file("start.html"), base + "/check.html");
  writePage(dir.file("check.html"), base + "/done.html?token=abc123");
  writePage(dir.file("done.html"), base + "/after.html");
  writePage(dir.file("after.html"), base + "/start.html");

  Harness harness;
  std::vector<std::string> asked;
  bool closed = false;
  std::unique_ptr<WebViewWindow> window = harness.webViews().open(
      {.width = 480, .height = 640, .title = "Human check", .url = base + "/start.html"},
      [&](const std::string& url) {
        asked.push_back(url);
        return url.find("/done.html") != std::string::npos ? NavigationDecision::refuse
                                                           : NavigationDecision::allow;
      },
      [&] { closed = true; });

  ASSERT_TRUE(testing::runLoopUntil([&] { return contains(asked, "/done.html"); }, 30s))
      << "navigations seen: " << asked.size();
  EXPECT_TRUE(contains(asked, "/start.html"));
  EXPECT_TRUE(contains(asked, "/check.html"));
  EXPECT_TRUE(contains(asked, "done.html?token=abc123"));
  // The refused page never loaded, so its own navigation never came.
  testing::runLoopUntil([] { return false; }, 500ms);
  EXPECT_FALSE(contains(asked, "/after.html"));

  EXPECT_FALSE(closed);
  window->close();
  EXPECT_TRUE(testing::runLoopUntil([&] { return closed; }, 5s));
}

// The files under folder, however deep, whose name holds part.
std::vector<std::string> filesNamed(const std::string& folder, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find(part) != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// Pages that offer a file to save, as any page on the way could: an attachment, and a kind no
// page shows. Nothing reaches the disk.
TEST(WebViewPluginTest, APageCannotSaveAFile) {
  using Reply = testing::ScriptServer::Reply;
  testing::ScriptServer server;
  const auto leadsTo = [](const std::string& next) {
    return Reply{.body = "<!doctype html><title>check</title><script>setTimeout(() => { "
                         "window.location.href = '" + next + "'; }, 50);</script>",
                 .contentType = "text/html"};
  };
  server.on("GET", "/check", leadsTo("/attachment"));
  server.on("GET", "/attachment",
            Reply{.body = "<!doctype html><title>x</title><script>setTimeout(() => { "
                          "window.location.href = '/binary'; }, 50);</script>",
                  .contentType = "text/html",
                  .headers = {{"Content-Disposition", "attachment; filename=report.html"}}});
  server.on("GET", "/binary",
            Reply{.body = "#!/bin/sh\necho planted\n", .contentType = "application/octet-stream"});
  Harness harness;
  std::unique_ptr<WebViewWindow> window = harness.webViews().open(
      {.width = 480, .height = 640, .title = "Human check", .url = server.url() + "/check"},
      [](const std::string&) { return NavigationDecision::allow; }, [] {});
  ASSERT_TRUE(testing::runLoopUntil([&] { return server.count("GET", "/attachment") > 0; }, 30s));
  testing::runLoopUntil([] { return false; }, 2s); // time for a download to land
  // The attachment was not shown either: its page never went on to the next one.
  EXPECT_EQ(server.count("GET", "/binary"), 0);
  server.on("GET", "/check", leadsTo("/binary"));
  window->load(server.url() + "/check");
  ASSERT_TRUE(testing::runLoopUntil([&] { return server.count("GET", "/binary") > 0; }, 30s));
  testing::runLoopUntil([] { return false; }, 2s);
  EXPECT_EQ(filesNamed(g_get_home_dir(), "report"), std::vector<std::string>{});
  EXPECT_EQ(filesNamed(g_get_home_dir(), "binary"), std::vector<std::string>{});
}

TEST(WebViewPluginTest, WindowHasTheAskedTitleAndSizeAndNeedsNoTitleBarInstance) {
  Harness harness;
  EXPECT_FALSE(harness.webViews().runTitleBarIfRequested({"--some", "arguments"}));
  std::unique_ptr<WebViewWindow> window = harness.webViews().open(
      {.width = 420, .height = 560, .title = "Verify", .url = "about:blank"},
      [](const std::string&) { return NavigationDecision::allow; }, [] {});
  GtkWindow* shown = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), "Verify") == 0) {
      shown = GTK_WINDOW(item->data);
    }
  }
  g_list_free(toplevels);
  ASSERT_NE(shown, nullptr);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(shown, &width, &height);
  EXPECT_EQ(width, 420);
  EXPECT_EQ(height, 560);
  // Letting go of the handle closes the window.
  window.reset();
  EXPECT_TRUE(testing::runLoopUntil([] {
    GList* remaining = gtk_window_list_toplevels();
    bool found = false;
    for (GList* item = remaining; item; item = item->next) {
      found = found || g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), "Verify") == 0;
    }
    g_list_free(remaining);
    return !found;
  }));
}

} // namespace
} // namespace vesk
