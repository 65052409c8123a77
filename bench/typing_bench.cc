// From a key typed into a local shell's pane to its echo on the screen, with the suggestion
// strip on against off, side by side, while the history holds 10,000 commands across hosts;
// and our own work per key (the line tracker, the history's suggestions, the strip), timed
// around the manager's input.
// Needs a display: run with
//   xvfb-run -a bench/run.sh typing_bench
// (the history is sealed with the vault key of a fresh account on a vesk-sync of this build).
#include "app/design/theme_style.h"
#include "app/features/history/command_history.h"
#include "app/features/sessions/session_manager.h"
#include "app/features/sessions/sessions_screen.h"
#include "app/features/settings/terminal_prefs.h"
#include "bench/bench_support.h"

#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <vte/vte.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kRounds = 5;
// A prefix with suggestions (three chips to show at each key), and one without (every command
// looked at, at each key).
constexpr const char* kTyped[] = {"git st", "uname"};
constexpr int kHosts = 34;

void runUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

struct Timings {
  std::vector<double> echo;  // ms from the key to its echo on the screen
  std::vector<double> input; // ms in the manager's input
};

// Types text key by key, each once the last one's echo shows, then empties the line.
void typeRound(SessionManager& sessions, const std::string& id, const std::string& text,
               Timings& timings) {
  const TerminalEmulator& terminal = *sessions.byId(id)->terminal;
  std::string typed;
  for (const char key : text) {
    typed += key;
    const Clock::time_point start = Clock::now();
    sessions.input(id, std::string(1, key));
    timings.input.push_back(secondsSince(start) * 1000);
    runUntil([&] { return terminal.cursorRowText().find("# " + typed) != std::string::npos; });
    timings.echo.push_back(secondsSince(start) * 1000);
  }
  sessions.input(id, "\x15"); // Ctrl+U
  runUntil([&] { return terminal.cursorRowText().find("# " + text) == std::string::npos; });
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * (values.size() - 1))];
}

} // namespace

int main() {
  if (!g_getenv("DISPLAY")) {
    std::fprintf(stderr, "usage: xvfb-run -a bench/run.sh typing_bench\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  design::ThemeStyle style;
  style.apply(design::Brightness::light);
  {
    BenchDevice device("typing_bench");
    const std::string folder = device.folder();
    CommandHistory history(device.vault(), LocalStore(folder + "/history"));
    for (int host = 0; host < kHosts; ++host) {
      for (int k = 0; k < 300; ++k) {
        history.add(host == 0 ? "local" : "host-" + std::to_string(host),
                    "git st" + std::to_string(host) + "-" + std::to_string(k) + " --porcelain");
      }
    }
    runUntil([&] { return history.commandsOf("host-1").size() == 300; });

    SessionManager sessions;
    sessions.rememberWith(history);
    TerminalPrefsController prefs(LocalStore(folder + "/prefs"));
    ShellNavigation navigation(ShellDestination::sessions);
    PlatformRegistry platform;
    Gtk::Window window;
    window.set_default_size(1100, 800);
    SessionsScreen screen({sessions, platform, prefs, [] { return design::Brightness::light; }},
                          navigation);
    window.add(screen);
    window.show_all();
    const std::string id = sessions.openLocal();
    sessions.setActiveSession(id);
    runUntil([&] {
      const SessionState* state = sessions.byId(id);
      return state && state->phase == SessionPhase::connected &&
             state->terminal->cursorRowText().find('#') != std::string::npos;
    });
    Timings on, off;
    for (int round = 0; round < kRounds; ++round) {
      for (const bool suggestions : {true, false}) {
        runOnLoop("typing_bench", [&]() -> Task<void> {
          std::function<TerminalPrefs(const TerminalPrefs&)> change =
              [suggestions](const TerminalPrefs& current) {
                return current.copyWith({.suggestions = suggestions});
              };
          co_await prefs.update(std::move(change));
        });
        for (const char* text : kTyped) typeRound(sessions, id, text, suggestions ? on : off);
      }
    }
    std::printf("key to echo with 10,200 remembered commands in %d hosts, %zu keys each way:\n",
                kHosts, on.echo.size());
    std::printf("  median: suggestions off %.2f ms, on %.2f ms, %.2fx\n", median(off.echo),
                median(on.echo), median(on.echo) / median(off.echo));
    std::printf("  our work per key (input): median %.3f ms, slowest %.3f ms with suggestions "
                "on; median %.3f ms off\n",
                median(on.input), percentile(on.input, 1.0), median(off.input));
    sessions.closeAll();
  }
  return 0;
}
