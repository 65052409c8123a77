// How the hosts screen keeps up with a large vault: the time from an unlocked vault to the
// screen's first frame, and from a search keystroke to the frame that shows its result, with
// 10,000 hosts against 100. Needs a display: run with
//   xvfb-run -a bench/with-sync-server.sh hosts_bench
#include "app/core/async/task_scope.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/vault/vault_repository.h"
#include "app/design/overlay_host.h"
#include "app/design/theme_style.h"
#include "app/features/hosts/hosts_screen.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace vesk;
using Clock = std::chrono::steady_clock;

// Odd, so that median() has a true middle value: the fourth of seven.
constexpr int kRuns = 7;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Tests done before each turn, and each turn sleeps until the default main context has something
// to dispatch. The condition must therefore come true through work on that context; if nothing
// there changes it, this never returns.
void runUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Runs the loop until task ends; answers its result.
template <typename T> T wait(Task<T> task) {
  TaskScope scope;
  // Empty until the task has ended. A void task has no value to keep, so a bool takes its place
  // and wait() can test both kinds the same way.
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  // The task and the result go in as parameters, not captures: a coroutine keeps its parameters in
  // its own frame, while captures would live in this temporary lambda, which is gone after the
  // statement. The reference to result stays valid because wait() does not return before it is
  // set.
  scope.spawn([](Task<T> work, auto& out) -> Task<void> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(work);
      out = true;
    } else {
      out = co_await std::move(work);
    }
  }(std::move(task), result));
  runUntil([&] { return result.has_value(); });
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Depth first, a widget before its children, so the answer is the first entry in child order; null
// when the tree has none.
GtkWidget* firstEntryIn(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next) {
    found = firstEntryIn(GTK_WIDGET(child->data));
  }
  // Frees only the list, which belongs to the caller; the widgets in it still belong to their
  // container.
  g_list_free(children);
  return found;
}

// An unlocked device of a new account whose vault holds count SSH hosts.
std::unique_ptr<VaultRepository> deviceWith(int count, const std::string& url,
                                            const std::string& folder) {
  auto device = std::make_unique<VaultRepository>(VaultRepository::Environment{
      .dataDirectory = folder, .defaultServerUrl = url, .now = nowMs, .deviceName = "bench"});
  wait(device->bootstrap());
  // The count is part of the address, so the two devices register different accounts on the one
  // server: hosts-100 and hosts-10000.
  wait(device->registerAccount("hosts-" + std::to_string(count) + "@example.com",
                               SecretText("bench master password"), ""));
  Json items = Json::array();
  for (int i = 0; i < count; ++i) {
    const HostPayload host{.name = "host-" + std::to_string(i),
                           .hostname = "h" + std::to_string(i) + ".example.com",
                           .username = "deploy",
                           .tags = {i % 2 ? "production" : "staging"}};
    items.push_back(Json{{"id", "host-" + std::to_string(i)}, {"payload", payloadToJson(host)}});
  }
  Json content{{"exported_at", "2026-01-01T00:00:00Z"}, {"items", std::move(items)}};
  // The hosts go in as one sealed backup instead of one by one; sealing and importing must use the
  // same password.
  const std::string backup = wait(vault_crypto::sealBackup(std::move(content), SecretText("b")));
  wait(device->importBackup(backup, SecretText("b")));
  return device;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
  double firstFrame;
  double keystroke;
};

// One screen over the device: its first frame, then a search that narrows the list.
Figures measure(VaultRepository& device) {
  ShellNavigation navigation(ShellDestination::hosts);
  Gtk::Window window;
  window.set_default_size(1100, 800);
  design::OverlayHost layers;
  window.add(layers);
  // Started before the screen is built, so its construction counts towards the first frame, while
  // making the window and the overlay host does not.
  const Clock::time_point start = Clock::now();
  HostsScreen screen(device, navigation, {});
  layers.add(screen);
  bool drawn = false;
  // The final true connects this after the widget's own draw handler, so the flag is set once the
  // screen has painted itself. Answering false lets the drawing go on as usual.
  screen.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        drawn = true;
        return false;
      },
      true);
  window.show_all();
  runUntil([&] { return drawn; });
  const double firstFrame = millisecondsSince(start);

  GtkWidget* entry = firstEntryIn(GTK_WIDGET(window.gobj()));
  bool painted = false;
  // The window has a GdkWindow, and with it a frame clock, only once it is realized, so this has
  // to come after show_all().
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  // The swapped connection hands over &painted as the first argument, which is why the lambda
  // takes just the flag; the plus sign turns it into the function pointer that G_CALLBACK casts.
  const gulong handler = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
  const Clock::time_point typed = Clock::now();
  // The names containing this text are 1 of 100 (host-42) but 111 of 10,000: host-42, host-420 to
  // host-429 and host-4200 to host-4299.
  gtk_entry_set_text(GTK_ENTRY(entry), "host-42");
  // Cleared after the text is set, so that only a frame finished from here on ends the wait.
  painted = false;
  runUntil([&] { return painted; });
  const double keystroke = millisecondsSince(typed);
  // The handler holds the address of a local variable, so it must go before this function returns.
  g_signal_handler_disconnect(clock, handler);
  return {firstFrame, keystroke};
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; with an
// even count this gives the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !g_getenv("DISPLAY")) {
    std::fprintf(stderr, "usage: xvfb-run -a bench/with-sync-server.sh hosts_bench\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  // Sets up gtkmm's wrappers for GTK's types, which is needed before the first gtkmm widget
  // because no Gtk::Main object is made here.
  Gtk::Main::init_gtkmm_internals();
  design::ThemeStyle style;
  style.apply(design::Brightness::light);
  const std::string url = argv[1];
  // An array and not a pointer to a literal, since g_mkdtemp writes the chosen name over the X's.
  char pattern[] = "/tmp/vesk-hosts-bench-XXXXXX";
  const std::string folder = g_mkdtemp(pattern);
  std::printf("hosts screen, median of %d runs:\n", kRuns);
  double small[2] = {0, 0};
  // The 100 hosts must come first: their medians fill small, by which both lines are divided. The
  // first line thus shows 1.0x, and a frame of 60 ms after one of 20 ms shows 3.0x.
  for (const int count : {100, 10'000}) {
    // One device serves all runs of its count, each with a new window and screen, and is destroyed
    // before the folder is removed.
    auto device = deviceWith(count, url, folder + "/" + std::to_string(count));
    std::vector<double> frames, keys;
    for (int run = 0; run < kRuns; ++run) {
      const Figures figures = measure(*device);
      frames.push_back(figures.firstFrame);
      keys.push_back(figures.keystroke);
    }
    const double frame = median(frames);
    const double key = median(keys);
    if (count == 100) {
      small[0] = frame;
      small[1] = key;
    }
    std::printf("  %6d hosts: first frame %6.1f ms (%.1fx), search keystroke %6.1f ms (%.1fx)\n",
                count, frame, frame / small[0], key, key / small[1]);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
