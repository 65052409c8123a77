// How a pane keeps up with a flood of output, and what a tab and a recording cost.
//  - Throughput: `cat` of 64 MiB of text (plain, then coloured) in our pane's path (a
//    pseudo-terminal channel fed through the pane's feed) against a bare terminal emulator that
//    spawns the same command on its own pseudo-terminal and reads it itself, side by side, with
//    the longest stall of the loop during each run.
//  - Recording: the same plain `cat` in our path with the session recorded against not recorded,
//    side by side, and how much of the output the recording holds.
//  - Export: the resident memory that exporting a 256 MiB recording adds at its peak.
//  - Memory: resident size with one local-shell tab, then with ten, each holding 10,000 lines.
// The recordings are sealed with the vault key of a fresh account on a vesk-sync of this build.
// Needs a display: run with
//   xvfb-run -a bench/run.sh terminal_bench [MIB [recording]]
// ("recording" measures only what recording costs).
#include "app/core/source_handle.h"
#include "app/core/terminal/pty_channel.h"
#include "app/design/theme_style.h"
#include "app/features/recordings/recording_format.h"
#include "app/features/recordings/recordings.h"
#include "app/features/sessions/session_manager.h"
#include "app/features/sessions/sessions_screen.h"
#include "app/features/sessions/terminal_feed.h"
#include "app/features/sessions/terminal_search.h"
#include "app/features/settings/terminal_prefs.h"
#include "bench/bench_support.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <malloc.h>
#include <vte/vte.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;
using namespace std::chrono_literals;

constexpr int kRuns = 3;
constexpr int kRecordingRuns = 5; // recorded and not, in turn: the difference is small
constexpr char kLastLine[] = "end of the flood";

void runUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// size bytes of lines of text, coloured word by word when coloured, then the last line.
void writeFlood(const std::string& path, std::size_t size, bool coloured) {
  std::ofstream out(path, std::ios::binary);
  const std::string words[] = {"The",  "quick", "brown", "fox", "jumps",
                               "over", "the",   "lazy",  "dog", "0123456789"};
  std::string line;
  for (int i = 0; i < 10; ++i) {
    for (const std::string& word : words) {
      if (coloured) line += "\x1b[3" + std::to_string(1 + i % 7) + "m";
      line += word;
      line += ' ';
    }
    if (line.size() > 100) break;
  }
  if (coloured) line += "\x1b[0m";
  line += "\r\n";
  for (std::size_t written = 0; written < size; written += line.size()) out << line;
  out << kLastLine << "\r\n";
}

// Whether the row above the cursor (the last line printed) starts with line.
bool printedLast(VteTerminal* terminal, std::string_view line) {
  glong column = 0, row = 0;
  vte_terminal_get_cursor_position(terminal, &column, &row);
  char* text =
      vte_terminal_get_text_range(terminal, row - 1, 0, row - 1, 80, nullptr, nullptr, nullptr);
  const bool printed = text && std::string_view(text).starts_with(line);
  g_free(text);
  return printed;
}

// The longest time the loop was late for a timer while it ran.
class StallMeter {
public:
  StallMeter()
      : m_last(Clock::now()), m_timer(SourceHandle::timeout(kPeriod, [this] { return tick(); })) {}
  std::chrono::milliseconds worst() const { return m_worst; }

private:
  static constexpr std::chrono::milliseconds kPeriod{20};
  bool tick() {
    const auto now = Clock::now();
    m_worst = std::max(
        m_worst, std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last) - kPeriod);
    m_last = now;
    return true;
  }
  Clock::time_point m_last;
  std::chrono::milliseconds m_worst{0};
  SourceHandle m_timer;
};

struct Run {
  double seconds;
  std::chrono::milliseconds stall;
};

// A terminal emulator as both runs show it.
VteTerminal* newTerminal(Gtk::Window& window) {
  VteTerminal* terminal = VTE_TERMINAL(vte_terminal_new());
  vte_terminal_set_scrollback_lines(terminal, 10000);
  gtk_container_add(GTK_CONTAINER(window.gobj()), GTK_WIDGET(terminal));
  window.show_all();
  runUntil([&] { return window.get_mapped(); });
  return terminal;
}

// The emulator reads the program's pseudo-terminal itself.
Run bare(const std::string& file) {
  Gtk::Window window;
  window.set_default_size(1100, 800);
  VteTerminal* terminal = newTerminal(window);
  const char* argv[] = {"/bin/cat", file.c_str(), nullptr};
  const auto start = Clock::now();
  StallMeter stalls;
  vte_terminal_spawn_async(terminal, VTE_PTY_DEFAULT, nullptr, const_cast<char**>(argv), nullptr,
                           G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, -1, nullptr, nullptr,
                           nullptr);
  runUntil([&] { return printedLast(terminal, kLastLine); }); // everything was parsed
  const Run run{std::chrono::duration<double>(Clock::now() - start).count(), stalls.worst()};
  gtk_widget_destroy(GTK_WIDGET(terminal));
  return run;
}

// Our channel and feed carry the program's output to the emulator, recorded when recordings is
// given, as a session's pane does.
Run ours(const std::string& file, FeedPacer& pacer, Recordings* recordings = nullptr) {
  Gtk::Window window;
  window.set_default_size(1100, 800);
  VteTerminal* terminal = newTerminal(window);
  const int columns = static_cast<int>(vte_terminal_get_column_count(terminal));
  const int rows = static_cast<int>(vte_terminal_get_row_count(terminal));
  const std::shared_ptr<SessionRecorder> recorder =
      recordings ? recordings->start(columns, rows, "This device", "Flood") : nullptr;
  std::function<void(std::string_view)> observe;
  if (recorder) observe = [recorder](std::string_view text) { recorder->output(text); };
  const auto start = Clock::now();
  StallMeter stalls;
  auto channel = PtyChannel::start("/bin/cat", {file}, columns, rows);
  Run run;
  {
    TerminalFeed feed(terminal, *channel, pacer, observe);
    runUntil([&] { return printedLast(terminal, kLastLine); }); // everything was parsed
    run = {std::chrono::duration<double>(Clock::now() - start).count(), stalls.worst()};
  }
  channel->close();
  if (recorder) {
    runOnLoop("terminal_bench", [recorder]() -> Task<void> { co_await recorder->close(); });
  }
  gtk_widget_destroy(GTK_WIDGET(terminal));
  return run;
}

Run median(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

void throughput(const std::string& folder, std::size_t mib) {
  std::printf("cat of %zu MiB, median of %d runs (MiB/s, longest stall of the loop):\n", mib,
              kRuns);
  FeedPacer pacer; // one for every run, as the app has
  for (const bool coloured : {false, true}) {
    const std::string file = folder + (coloured ? "/coloured" : "/plain");
    writeFlood(file, mib << 20, coloured);
    std::vector<Run> bareRuns, ourRuns;
    for (int i = 0; i < kRuns; ++i) {
      bareRuns.push_back(bare(file));
      ourRuns.push_back(ours(file, pacer));
    }
    const Run b = median(bareRuns), o = median(ourRuns);
    std::printf("  %-8s bare %6.1f MiB/s (%4lld ms)  ours %6.1f MiB/s (%4lld ms)  %.2fx\n",
                coloured ? "coloured" : "plain", mib / b.seconds,
                static_cast<long long>(b.stall.count()), mib / o.seconds,
                static_cast<long long>(o.stall.count()), b.seconds / o.seconds);
    std::filesystem::remove(file);
  }
}

// The bytes of output the recordings hold, read back; deletes them.
double recordedMiB(Recordings& recordings) {
  std::uint64_t bytes = 0;
  runOnLoop("terminal_bench", [&]() -> Task<void> {
    const std::vector<RecordingInfo> listed = co_await recordings.list();
    for (const RecordingInfo& info : listed) {
      const std::shared_ptr<RecordingEvents> events = recordings.openEvents(info);
      while (const std::optional<OutputEvent> event = co_await events->next()) {
        bytes += event->text.size();
      }
    }
    co_await recordings.deleteAll();
  });
  return static_cast<double>(bytes) / (1 << 20);
}

void recordingCost(const std::string& folder, std::size_t mib, Recordings& recordings) {
  std::printf("cat of %zu MiB, recorded against not recorded, median of %d runs:\n", mib,
              kRecordingRuns);
  FeedPacer pacer;
  const std::string file = folder + "/plain";
  writeFlood(file, mib << 20, false);
  std::vector<Run> offRuns, onRuns;
  for (int i = 0; i < kRecordingRuns; ++i) {
    offRuns.push_back(ours(file, pacer));
    onRuns.push_back(ours(file, pacer, &recordings));
  }
  const Run off = median(offRuns), on = median(onRuns);
  std::printf("  not recorded %6.1f MiB/s (%4lld ms)  recorded %6.1f MiB/s (%4lld ms)  %.2fx\n",
              mib / off.seconds, static_cast<long long>(off.stall.count()), mib / on.seconds,
              static_cast<long long>(on.stall.count()), off.seconds / on.seconds);
  std::printf("  the %d recordings hold %.1f MiB of output of the %d x %zu MiB shown\n",
              kRecordingRuns, recordedMiB(recordings), kRecordingRuns, mib);
  std::filesystem::remove(file);
}

// A recording of about size bytes, written as a recorder writes one: a header, then frames of
// 32 KiB of output each.
RecordingInfo writeRecording(VaultRepository& vault, const std::string& folder,
                             std::uint64_t size) {
  const std::string id = "export-bench";
  const std::string path = folder + "/" + id + std::string(kRecordingExtension);
  std::ofstream out(path, std::ios::binary);
  out << vault.sealLocal(recordingHeader(80, 24, 0, "Export", ""), frameContext(id, 0)) << "\n";
  std::string text;
  while (text.size() < 32 * 1024)
    text += "The quick brown fox jumps over the lazy dog 0123456789\r\n";
  std::uint64_t written = 0;
  for (std::size_t k = 1; written < size; ++k) {
    const Json frame{{"events", Json::array({Json::array({k * 0.1, "o", text})})}};
    const std::string line = vault.sealLocal(frame, frameContext(id, k)) + "\n";
    out << line;
    written += line.size();
  }
  return RecordingInfo{.id = id, .path = path, .bytes = written};
}

void exportCost(const std::string& folder, VaultRepository& vault, Recordings& recordings,
                std::size_t mib) {
  const RecordingInfo info = writeRecording(vault, folder + "/recordings", mib << 20);
  malloc_trim(0);
  const long before = statusKiB("VmRSS");
  forgetPeakResident();
  const auto start = Clock::now();
  runOnLoop("terminal_bench",
            [&]() -> Task<void> { co_await recordings.exportCast(info, folder + "/export.cast"); });
  const double seconds = secondsSince(start);
  GStatBuf exported{};
  g_stat((folder + "/export.cast").c_str(), &exported);
  std::printf("export of a %.0f MiB recording (%.0f MiB of asciicast) in %.1f s: %.1f MB more "
              "resident at the peak\n",
              info.bytes / 1048576.0, exported.st_size / 1048576.0, seconds,
              (statusKiB("VmHWM") - before) / 1024.0);
  std::filesystem::remove(folder + "/export.cast");
  std::filesystem::remove(info.path);
}

// Opens a local shell tab that prints 10,000 lines, and waits for them.
std::string openFullTab(SessionManager& sessions) {
  const std::string id = sessions.openLocal();
  sessions.setActiveSession(id);
  runUntil([&] {
    const SessionState* state = sessions.byId(id);
    return state && state->phase == SessionPhase::connected;
  });
  sessions.input(id, "seq -f 'line %05g of the scrollback, long enough to be a real line' "
                     "10000; echo 'tab is full'\r");
  VteTerminal* terminal = sessions.byId(id)->terminal->vte();
  runUntil([&] { return printedLast(terminal, "tab is full"); });
  return id;
}

void settle() {
  const auto until = Clock::now() + 500ms;
  runUntil([&] { return Clock::now() > until; });
}

void memory() {
  SessionManager sessions;
  TerminalPrefsController prefs;
  ShellNavigation navigation(ShellDestination::sessions);
  PlatformRegistry platform;
  Gtk::Window window;
  window.set_default_size(1100, 800);
  SessionsScreen screen({sessions, platform, prefs, [] { return design::Brightness::light; }},
                        navigation);
  window.add(screen);
  window.show_all();
  openFullTab(sessions);
  settle();
  const long one = statusKiB("VmRSS");
  std::string last;
  for (int i = 1; i < 10; ++i) last = openFullTab(sessions);
  settle();
  const long ten = statusKiB("VmRSS");
  std::printf("resident size: one tab %.1f MB, ten tabs %.1f MB, %.1f MB per extra tab\n",
              one / 1024.0, ten / 1024.0, (ten - one) / 1024.0 / 9);

  // What a find does over a full tab: read every row, then search them.
  const auto start = Clock::now();
  const BufferRows rows = sessions.byId(last)->terminal->bufferRows();
  const auto read = Clock::now();
  const std::vector<FindMatch> matches = findMatches(rows.lines, "LINE 0424", false);
  const auto found = Clock::now();
  std::printf("find over %zu rows: reading %.1f ms, searching %.1f ms (%zu matches)\n",
              rows.lines.size(), std::chrono::duration<double, std::milli>(read - start).count(),
              std::chrono::duration<double, std::milli>(found - read).count(), matches.size());
}

} // namespace

int main(int argc, char** argv) {
  if (!g_getenv("DISPLAY")) {
    std::fprintf(stderr, "usage: xvfb-run -a bench/run.sh terminal_bench [MIB [recording]]\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  design::ThemeStyle style;
  style.apply(design::Brightness::light);
  const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 64;
  const bool onlyRecording = argc > 2 && std::string(argv[2]) == "recording";
  {
    BenchDevice device("terminal_bench");
    const std::string& folder = device.folder();
    Recordings recordings(device.vault(), folder + "/recordings");
    if (!onlyRecording) throughput(folder, mib);
    recordingCost(folder, mib, recordings);
    exportCost(folder, device.vault(), recordings, 256);
  }
  if (!onlyRecording) memory();
  return 0;
}
