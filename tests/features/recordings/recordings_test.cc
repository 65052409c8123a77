// Session recordings on a real unlocked vault: what the recorder writes and when, and what the
// reading side makes of good, damaged and foreign files.
#include "app/core/async/gio_call.h"
#include "app/features/recordings/recording_format.h"
#include "app/features/recordings/recording_player.h"
#include "app/features/recordings/recordings.h"
#include "app/features/recordings/recordings_sheet.h"
#include "app/features/sessions/session_manager.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unlocked_vault.h"
#include "tests/support/widget_search.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <fstream>

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

// Lets the loop run for a while (for what should not happen in it).
void runLoopFor(std::chrono::milliseconds time) {
  // The end is fixed before the loop starts, and the limit given to runLoopUntil lies one second
  // past it, so the clock check ends the wait and not the limit.
  const auto end = std::chrono::steady_clock::now() + time;
  runLoopUntil([&] { return std::chrono::steady_clock::now() >= end; }, time + 1s);
}

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Gives the path only when the folder holds exactly one entry. A missing folder, an empty one and
// one with several entries all give an empty string, so the same call serves to wait for a file
// and to check that none was made or left over.
std::string onlyFileIn(const std::string& folder) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
    g_dir_close(dir);
  }
  return names.size() == 1 ? folder + "/" + names.front() : "";
}

// The members are built in this order and destroyed in reverse: recordings is given the vault and
// a path inside folder, so both must be declared before it. The "recordings" folder itself is not
// made here; writeRecording makes it for the tests that place files by hand.
struct RecordingsTest : ::testing::Test {
  UnlockedVault device;
  TempDir folder;
  Recordings recordings{device.vault(), folder.file("recordings")};

  // The one recording file, once its writer has made it.
  std::string recordingFile() {
    // The condition assigns path as it polls, so the value that ended the wait is the one
    // returned. After a timeout the expectation fails and the path is empty.
    std::string path;
    EXPECT_TRUE(
        runLoopUntil([&] { return !(path = onlyFileIn(folder.file("recordings"))).empty(); }));
    return path;
  }

  // The frames a recording's file holds so far, opened.
  std::vector<Json> framesOf(const std::string& path) {
    // The id is the file's name without its extension. It is needed because a frame is sealed
    // under a context made of the recording's id and its line number, and opens only under the
    // same two.
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string id = name.substr(0, name.size() - kRecordingExtension.size());
    std::vector<Json> frames;
    const std::vector<std::string> lines = linesOf(path);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // A line that does not open fails the test but is left out of the result, so after such a
      // failure the indices of the frames no longer match the lines.
      std::optional<Json> frame = device.vault().openLocal(lines[k], frameContext(id, k));
      EXPECT_TRUE(frame) << "line " << k;
      if (frame) frames.push_back(*frame);
    }
    return frames;
  }

  // A recording file made of the given frames, each sealed under the context of the line given
  // with it (or written as it is, when it is text).
  RecordingInfo writeRecording(const std::string& id,
                               const std::vector<std::pair<Json, std::size_t>>& frames,
                               const std::vector<std::string>& rawLines = {}) {
    // Only id and path are filled in the returned info. Title, size and start time keep their
    // defaults even when the header holds them, so a test that needs them sets them itself or
    // takes the info from list().
    const std::string path = folder.file("recordings") + "/" + id + ".veskcast";
    g_mkdir_with_parents(folder.file("recordings").c_str(), 0700);
    std::ofstream file(path);
    // The line number comes from the pair and not from the position, which lets a test seal a
    // frame for a line other than the one it lands on.
    for (const auto& [frame, index] : frames) {
      file << device.vault().sealLocal(frame, frameContext(id, index)) << "\n";
    }
    for (const std::string& line : rawLines) file << line << "\n";
    return RecordingInfo{.id = id, .path = path};
  }
};

Json eventsFrame(double time, const std::string& text) {
  return Json{{"events", Json::array({Json::array({time, "o", text})})}};
}

// The file grows in four steps: the header, a frame with the 100,000 characters, a frame of seven
// events flushed by size, and a frame of two events flushed by time. Each wait on the number of
// lines pins down which of the two rules caused the write.
TEST_F(RecordingsTest, OutputIsWrittenInFramesOnceEnoughWaitsOrAfterTwoSeconds) {
  const std::shared_ptr<SessionRecorder> recorder = recordings.start(80, 24, "local", "Local");
  ASSERT_TRUE(recorder);
  const std::string path = recordingFile();
  recorder->resize(100, 30);                  // before any output: the size the recording starts at
  recorder->output(std::string(100000, 'a')); // more than enough, at once
  recorder->output("x");                      // after that flush: in the next frame
  ASSERT_TRUE(runLoopUntil([&] { return linesOf(path).size() == 2; }));
  // Once the header is out, the list may load again.
  EXPECT_TRUE(runLoopUntil([&] { return recordings.changes().value() == 1; }));

  // With the "x" still waiting this makes 1 + 3 × 10,000 = 30,001 characters. The 300 ms that
  // follow are far shorter than the two-second flush, so a new line in that time could only come
  // from the size rule.
  for (int i = 0; i < 3; ++i) recorder->output(std::string(10000, 'b'));
  recorder->resize(110, 35);
  recorder->resize(120, 40);
  runLoopFor(300ms);
  EXPECT_EQ(linesOf(path).size(), 2u) << "30,001 characters wait for more";
  recorder->output(std::string(10000, 'c'));
  ASSERT_TRUE(runLoopUntil([&] { return linesOf(path).size() == 3; }));

  recorder->resize(90, 20); // a resize alone waits for output
  // Longer than the two-second flush, so a timer started by the resize would have written a third
  // frame by now.
  runLoopFor(2500ms);
  EXPECT_EQ(linesOf(path).size(), 3u);
  // Taken before the output, so the measured time covers the whole wait. The bound of 1900 ms
  // leaves 100 ms of slack below the two seconds.
  const auto quiet = std::chrono::steady_clock::now();
  recorder->output("$ ");
  ASSERT_TRUE(runLoopUntil([&] { return linesOf(path).size() == 4; }, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - quiet, 1900ms);

  runUntilDone(recorder->close());
  recorder->output("after the end");
  // Output given after close() could at the latest appear with a timed flush, so the test waits
  // past two seconds before it counts the frames.
  runLoopFor(2500ms);
  const std::vector<Json> frames = framesOf(path);
  ASSERT_EQ(frames.size(), 4u);
  // The header has 100x30 and not the 80x24 given to start(), because the resize came before any
  // output. For the same reason the first frame holds one event only: that resize is not repeated
  // there.
  EXPECT_EQ(frames[0]["width"], 100);
  EXPECT_EQ(frames[0]["height"], 30);
  EXPECT_EQ(frames[0]["vesk"]["subtitle"], "local");
  EXPECT_EQ(frames[1]["events"].size(), 1u);
  const Json& third = frames[2]["events"];
  // One "x", three runs of "b", two resizes and one run of "c": 1 + 3 + 2 + 1 = 7, in the order
  // they were given.
  ASSERT_EQ(third.size(), 7u);
  EXPECT_EQ(third[0][2], "x");
  // The event's own time is put into the expected value, since it differs from run to run; only
  // the kind "r" and the size are really compared.
  EXPECT_EQ(third[4], Json::array({third[4][0], "r", "110x35"}));
  EXPECT_EQ(third[5][2], "120x40");
  // The resize that waited alone comes first in the frame that the prompt's output brought about.
  EXPECT_EQ(frames[3]["events"][0][2], "90x20");
  EXPECT_EQ(frames[3]["events"][1][2], "$ ");
}

TEST(RecordingsListTest, SizesAndExportNamesReadAsTheSheetShowsThem) {
  EXPECT_EQ(RecordingsList::sizeText(1), "1 KB");
  // One byte below 1,048,576 still reads in KB, rounded up to 1024; the next byte changes the
  // unit. 1,572,864 is one and a half times 1,048,576.
  EXPECT_EQ(RecordingsList::sizeText(1048575), "1024 KB");
  EXPECT_EQ(RecordingsList::sizeText(1048576), "1.0 MB");
  EXPECT_EQ(RecordingsList::sizeText(1572864), "1.5 MB");
  const std::string name = RecordingsList::exportName(RecordingInfo{.title = "db: prod/main"});
  // A run of characters unfit for a name becomes one dash: the colon and blank after "db" give a
  // single one, as does the slash.
  EXPECT_TRUE(name.starts_with("db-prod-main-")) << name;
  EXPECT_TRUE(name.ends_with(".cast")) << name;
  // Only the length of the date and time is checked, as their digits depend on the start time: 13
  // characters for the title and its dash, 13 for the stamp and 5 for the extension.
  EXPECT_EQ(name.size(), std::string("db-prod-main-yyyyMMdd-HHmm.cast").size()) << name;
}

TEST_F(RecordingsTest, ARecordingIsListedReadBackAndExportedAsPlainAsciicast) {
  const std::shared_ptr<SessionRecorder> recorder =
      recordings.start(120, 40, "ada@db.example.com", "db: prod/main");
  ASSERT_TRUE(recorder);
  recorder->output("caf\xc3");     // a character split between two pieces
  recorder->output("\xa9 \xff\n"); // and a byte that is not UTF-8
  recorder->resize(100, 30);
  recorder->output("done\n");
  runUntilDone(recorder->close());

  const std::vector<RecordingInfo> listed = runUntilDone(recordings.list());
  ASSERT_EQ(listed.size(), 1u);
  const RecordingInfo& info = listed.front();
  EXPECT_EQ(info.title, "db: prod/main");
  EXPECT_EQ(info.subtitle, "ada@db.example.com");
  // The size stays the one at the start: the resize to 100x30 came after output, so it is an event
  // and does not change the header.
  EXPECT_EQ(info.width, 120);
  EXPECT_EQ(info.height, 40);
  EXPECT_NEAR(static_cast<double>(info.startedAt), static_cast<double>(g_get_real_time() / 1000000),
              5);
  EXPECT_GT(info.bytes, 0u);

  const std::vector<OutputEvent> events = runUntilDone(recordings.events(info));
  std::string shown;
  for (const OutputEvent& event : events) shown += event.text;
  // The two halves of the split character come back as one, and the stray byte 0xff as U+FFFD,
  // which is ef bf bd in UTF-8.
  EXPECT_EQ(shown, "caf\xc3\xa9 \xef\xbf\xbd\ndone\n");

  const std::string exported = folder.file("exported.cast");
  runUntilDone(recordings.exportCast(info, exported));
  const std::vector<std::string> lines = linesOf(exported);
  ASSERT_EQ(lines.size(), 1 + events.size());
  const Json header = Json::parse(lines[0]);
  // Comparing the whole dump also shows that nothing else is exported, such as the "vesk" object
  // with the subtitle that the sealed header carries.
  EXPECT_EQ(header.dump(), Json({{"version", 2},
                                 {"width", 120},
                                 {"height", 40},
                                 {"timestamp", info.startedAt},
                                 {"title", "db: prod/main"}})
                               .dump());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(Json::parse(lines[i])[1], "o") << lines[i];
  }
  // A player of the format reads it as the recorded output (asciinema wants a terminal: script
  // gives it one).
  gchar* quoted = g_shell_quote(exported.c_str());
  // The path is quoted because script hands the whole command to a shell.
  const std::string cat = std::string("asciinema cat ") + quoted;
  g_free(quoted);
  gchar* printed = nullptr;
  gint status = 0;
  // With -e, script exits with the status of the command it ran, so a failure of asciinema shows
  // in status; -q keeps script's own messages out of the captured text, and its log goes to
  // /dev/null.
  const char* command[] = {"script", "-qec", cat.c_str(), "/dev/null", nullptr};
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(command), nullptr,
                           GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr,
                           nullptr, &printed, nullptr, &status, nullptr));
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr))
      << "asciinema is missing or failed: scripts/install-deps installs the package asciinema";
  EXPECT_EQ(printed ? std::string(printed) : "", shown);
  g_free(printed);
}

TEST_F(RecordingsTest, AnExportThatFailsLeavesWhatWasThereAndNothingOfItself) {
  // A recording that cannot be read: its path is a folder.
  const std::string unreadable = folder.file("unreadable");
  g_mkdir_with_parents(unreadable.c_str(), 0700);
  const RecordingInfo info{.id = "unreadable", .path = unreadable};
  g_mkdir_with_parents(folder.file("exports").c_str(), 0700);
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over an earlier file" : "a new file");
    const std::string exported = folder.file("exports/session.cast");
    // The temporary stream closes at the end of this statement, so the earlier content is on disk
    // before the export begins.
    if (existed) std::ofstream(exported) << "kept\n";
    EXPECT_THROW(runUntilDone(recordings.exportCast(info, exported)), StorageFailure);
    const std::vector<std::string> left = linesOf(exported);
    EXPECT_EQ(left, existed ? std::vector<std::string>{"kept"} : std::vector<std::string>{});
    // linesOf cannot tell a missing file from an empty one, so the folder is looked at as well.
    // Over an earlier file, a leftover beside it would make two entries and give an empty string.
    EXPECT_EQ(onlyFileIn(folder.file("exports")), existed ? exported : "");
    std::remove(exported.c_str());
  }
}

TEST_F(RecordingsTest, ThePlayerShortensLongPausesAndPlaysFaster) {
  // Two frames, so that the player reads the second one while it plays.
  const Json first{{"events", Json::array({Json::array({0.0, "o", "a"})})}};
  // The first event here comes 30 s after "a", which is the long pause; the others follow 0.3 s
  // apart, short enough not to be clamped.
  const Json second{
      {"events", Json::array({Json::array({30.0, "o", "b"}), Json::array({30.3, "o", "c"}),
                              Json::array({30.6, "o", "d"})})}};
  RecordingInfo info = writeRecording(
      "pauses", {{recordingHeader(20, 5, 1, "Pauses", ""), 0}, {first, 1}, {second, 2}});
  // writeRecording leaves the size unset, so it is given here to match the header's 20x5.
  info.width = 20;
  info.height = 5;
  Gtk::Main::init_gtkmm_internals();
  Gtk::Window window;
  RecordingPlayer player(recordings, info, TerminalPrefs{}, design::Brightness::light);
  window.add(player);
  window.show();
  player.setSpeed(4);
  VteTerminal* screen = VTE_TERMINAL(findWidget(
      GTK_WIDGET(player.gobj()), [](GtkWidget* widget) { return VTE_IS_TERMINAL(widget); }));
  ASSERT_NE(screen, nullptr);
  // Reads the top row only, which has room for all four letters. Matching the start of the row
  // ignores whatever follows the text.
  const auto shows = [screen](const char* text) {
    char* row = vte_terminal_get_text_range(screen, 0, 0, 0, 20, nullptr, nullptr, nullptr);
    const bool found = row && std::string(row).starts_with(text);
    g_free(row);
    return found;
  };
  const auto timeUntil = [&](const char* text) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(runLoopUntil([&] { return shows(text); }, 5s)) << text;
    return std::chrono::steady_clock::now() - start;
  };
  ASSERT_TRUE(runLoopUntil([&] { return shows("a"); }));
  const auto pause = timeUntil("ab");
  EXPECT_GE(pause, 300ms) << "30 s clamped to 2 s, at 4x: 0.5 s";
  EXPECT_LT(pause, 1500ms) << "30 s clamped to 2 s, at 4x: 0.5 s";
  // The change of speed applies from the next event that is scheduled: "c" is already due at
  // 4x, "d" comes at 2x.
  player.setSpeed(2);
  // Not measured, since "c" was scheduled at 4x. It only marks the moment from which the gap to
  // "d" is timed.
  timeUntil("abc");
  const auto gap = timeUntil("abcd");
  // The lower bound tells the two speeds apart: at 4x the gap would be 0.3 / 4 = 0.075 s, below
  // 120 ms.
  EXPECT_GE(gap, 120ms) << "0.3 s at 2x: 0.15 s";
  EXPECT_LT(gap, 1000ms) << "0.3 s at 2x: 0.15 s";
  EXPECT_TRUE(findVisibleLabel(GTK_WIDGET(player.gobj()), "100% played"));
}

TEST_F(RecordingsTest, ARecordingWithoutEventsShowsNothingPlayedAndStops) {
  RecordingInfo info = writeRecording("empty", {{recordingHeader(20, 5, 1, "Empty", ""), 0}});
  Gtk::Main::init_gtkmm_internals();
  Gtk::Window window;
  RecordingPlayer player(recordings, info, TerminalPrefs{}, design::Brightness::light);
  window.add(player);
  window.show();
  // Opened, found nothing to play, and stopped: "Play" again, not "Pause".
  EXPECT_TRUE(runLoopUntil([&] {
    return findVisibleLabel(GTK_WIDGET(player.gobj()), "0% played") != nullptr &&
           findButtonNamed(GTK_WIDGET(player.gobj()), "Play") != nullptr;
  }));
}

TEST_F(RecordingsTest, DamagedAndForeignFilesAreReadUpToWhereTheyStopOpening) {
  UnlockedVault stranger; // another account, with a vault key of its own
  const Json header = recordingHeader(80, 24, 1000, "Session", "");
  std::vector<std::pair<Json, std::size_t>> fiveFrames{{header, 0}};
  // The text of each frame is its own line number, so the text read back shows how far the reader
  // came.
  for (std::size_t k = 1; k <= 5; ++k)
    fiveFrames.emplace_back(eventsFrame(k, std::to_string(k)), k);
  auto wrongOrder = fiveFrames;
  wrongOrder[5].second = 6;
  auto damaged = fiveFrames;
  damaged.resize(2);
  // A whole frame after the bad line, which is not read either.
  const auto third = [&](const char* id) {
    return device.vault().sealLocal(eventsFrame(3, "3"), frameContext(id, 3));
  };
  const struct {
    const char* name;
    RecordingInfo info;
    bool listed;
    std::string shown;
  } cases[] = {
      {"whole", writeRecording("whole", fiveFrames), true, "12345"},
      {"frame 5 sealed as frame 6", writeRecording("order", wrongOrder), true, "1234"},
      {"a damaged third line",
       writeRecording("damaged", damaged, {"bm90IGEgZnJhbWU=", third("damaged")}), true, "1"},
      {"a line that is not UTF-8", writeRecording("bytes", damaged, {"\xff\xfe", third("bytes")}),
       true, "1"},
      {"a line longer than any frame",
       writeRecording("long", damaged, {std::string(kMostFrameLine + 10, 'A'), third("long")}),
       true, "1"},
      {"a blank line between frames (it counts as a line)",
       writeRecording(
           "blank", {{header, 0}, {eventsFrame(1, "a"), 1}},
           {"", device.vault().sealLocal(eventsFrame(3, "b"), frameContext("blank", 3))}),
       true, "ab"},
      {"a header sealed for another recording",
       writeRecording("foreign", {},
                      {device.vault().sealLocal(header, frameContext("another", 0))}),
       false, ""},
      {"a recording of another account's vault",
       writeRecording("stranger", {},
                      {stranger.vault().sealLocal(header, frameContext("stranger", 0))}),
       false, ""},
  };
  const std::vector<RecordingInfo> listed = runUntilDone(recordings.list());
  for (const auto& c : cases) {
    const bool found = std::any_of(listed.begin(), listed.end(),
                                   [&](const RecordingInfo& info) { return info.id == c.info.id; });
    EXPECT_EQ(found, c.listed) << c.name;
    if (!c.listed) continue;
    std::string shown;
    for (const OutputEvent& event : runUntilDone(recordings.events(c.info))) shown += event.text;
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST_F(RecordingsTest, NothingIsRecordedWhileLockedAndWhatTheLockedTimeMissedIsOnlyThat) {
  device.vault().lock();
  EXPECT_FALSE(recordings.start(80, 24, "", "Local"));
  EXPECT_EQ(onlyFileIn(folder.file("recordings")), "");
  runUntilDone(device.vault().unlock(SecretText("a master password")));

  const std::shared_ptr<SessionRecorder> recorder = recordings.start(80, 24, "", "Local");
  ASSERT_TRUE(recorder);
  recorder->output(std::string(40000, 'a'));
  const std::string path = recordingFile();
  // The first frame must be in the file before the vault locks, or the "a" output could be lost
  // along with the "b".
  ASSERT_TRUE(runLoopUntil([&] { return linesOf(path).size() == 2; }));
  device.vault().lock();
  recorder->output(std::string(40000, 'b')); // lost with the key
  // Gives the recorder time to attempt its flush while the vault is still locked; otherwise the
  // "b" output might be sealed after the unlock.
  runLoopFor(200ms);
  runUntilDone(device.vault().unlock(SecretText("a master password")));
  recorder->output(std::string(40000, 'c'));
  runUntilDone(recorder->close());

  const std::vector<RecordingInfo> listed = runUntilDone(recordings.list());
  ASSERT_EQ(listed.size(), 1u);
  std::string shown;
  for (const OutputEvent& event : runUntilDone(recordings.events(listed.front()))) {
    shown += event.text;
  }
  // The "c" output being readable also shows that the lost frame took no line number: a frame
  // sealed for a later line than its own would not open, and reading would stop after the "a".
  EXPECT_EQ(shown, std::string(40000, 'a') + std::string(40000, 'c'));
}

TEST_F(RecordingsTest, DeletingRemovesTheFilesAndTellsTheList) {
  // These files are written directly and not by a recorder. Their start times, 1 and 2, decide the
  // order of the list.
  writeRecording("one", {{recordingHeader(80, 24, 1, "One", ""), 0}});
  writeRecording("two", {{recordingHeader(80, 24, 2, "Two", ""), 0}});
  std::vector<RecordingInfo> listed = runUntilDone(recordings.list());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].title, "Two"); // newest first
  const int before = recordings.changes().value();
  runUntilDone(recordings.deleteRecording(listed[0]));
  EXPECT_EQ(recordings.changes().value(), before + 1);
  EXPECT_EQ(runUntilDone(recordings.list()).size(), 1u);
  runUntilDone(recordings.deleteAll());
  EXPECT_EQ(recordings.changes().value(), before + 2);
  EXPECT_TRUE(runUntilDone(recordings.list()).empty());
}

TEST_F(RecordingsTest, ATerminalSessionIsRecordedWhileRecordingIsOnAndAgainAfterAReconnect) {
  // Captured by reference and declared before sessions, so it outlives the manager that asks it.
  // Changing it later decides for the shells opened from then on.
  bool on = true;
  Sessions sessions;
  sessions.manager.recordWith(recordings, [&on] { return on; });
  const std::string id = sessions.shell();
  // The quotes split the word in the echoed command, so "recorded" at the start of a line can only
  // be the shell's output.
  sessions.manager.input(id, "echo rec''orded\r");
  ASSERT_TRUE(sessions.shows(id, "\nrecorded"));
  sessions.manager.reconnect(id);
  ASSERT_TRUE(runLoopUntil([&] { return sessions.state(id).phase == SessionPhase::connected; }));
  on = false;
  sessions.shell(); // not recorded
  runUntilDone(sessions.manager.close(id));

  ASSERT_TRUE(runLoopUntil([&] { return runUntilDone(recordings.list()).size() == 2; }));
  // Two recordings are expected, one from before the reconnect and one from after it. The extra
  // wait gives a third, wrongly made for the shell opened with recording off, time to appear.
  runLoopFor(300ms);
  const std::vector<RecordingInfo> listed = runUntilDone(recordings.list());
  ASSERT_EQ(listed.size(), 2u);
  std::string shown;
  for (const RecordingInfo& info : listed) {
    EXPECT_EQ(info.title, "Local shell");
    EXPECT_EQ(info.subtitle, "This device");
    for (const OutputEvent& event : runUntilDone(recordings.events(info))) shown += event.text;
  }
  // The text of both recordings is joined, because the word was printed before the reconnect and
  // so need only be in one of them.
  EXPECT_NE(shown.find("recorded"), std::string::npos);
}

} // namespace
} // namespace vesk::testing
