// Local programs on a pseudo-terminal: the environment and directory they get, input, output,
// size, and how they end.
#include "app/core/terminal/find_executable.h"
#include "app/core/terminal/pty_channel.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

namespace vesk {
namespace {

using testing::runLoopUntil;
using testing::runUntilDone;

// Everything a channel prints, as it arrives.
struct Screen {
  explicit Screen(TerminalChannel& channel) {
    channel.listen([this](std::string_view bytes) { text.append(bytes); },
                   [this] { closed = true; });
  }
  bool waitFor(const std::string& wanted) {
    return runLoopUntil([&] { return text.find(wanted) != std::string::npos; });
  }
  std::string text;
  bool closed = false;
};

Task<ChannelEnd> endOf(TerminalChannel& channel) { co_return co_await channel.done(); }

std::string commandLineOf(GPid pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Whether the process has ended: gone, or a zombie that whoever inherited it has not reaped yet
// (on a busy machine that can take a while).
bool ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  if (!stat) return true;
  const std::string line((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = line.rfind(')'); // the name may hold spaces and parentheses
  return close != std::string::npos && line.compare(close, 3, ") Z") == 0;
}

std::string shellOutput(const std::string& script,
                        const std::map<std::string, std::string>& environment = {}) {
  auto channel = PtyChannel::start("/bin/sh", {"-c", script}, 80, 24, environment);
  Screen screen(*channel);
  runUntilDone(endOf(*channel));
  runLoopUntil([&] { return screen.closed; });
  return screen.text;
}

TEST(PtyChannelTest, LocalShellIsALoginBashWhenShellIsUnset) {
  g_unsetenv("SHELL");
  auto shell = PtyChannel::localShell(80, 24);
  EXPECT_EQ(commandLineOf(shell->pid()), std::string("/bin/bash\0-l\0", 13));
}

TEST(PtyChannelTest, LocalShellStartsInUserProfileWhenHomeIsUnset) {
  testing::TempDir profile;
  g_unsetenv("HOME");
  g_setenv("USERPROFILE", profile.path().c_str(), TRUE);
  g_setenv("SHELL", "/bin/sh", TRUE);
  auto shell = PtyChannel::localShell(80, 24);
  Screen screen(*shell);
  shell->write("pwd; exit 0\n");
  EXPECT_EQ(runUntilDone(endOf(*shell)), (ChannelEnd{.clean = true, .exitCode = 0}));
  EXPECT_NE(screen.text.find(profile.path()), std::string::npos) << screen.text;
}

TEST(PtyChannelTest, ChildEnvironmentNamesAModernTerminalUnlessTheCallerSaysOtherwise) {
  g_setenv("TERM", "dumb", TRUE);
  g_setenv("COLORTERM", "no", TRUE);
  g_unsetenv("LANG");
  g_setenv("VESK_TEST_INHERITED", "kept", TRUE);
  EXPECT_NE(shellOutput("echo \"<$TERM|$COLORTERM|$LANG|$VESK_TEST_INHERITED>\"")
                .find("<xterm-256color|truecolor|en_US.UTF-8|kept>"),
            std::string::npos);
  EXPECT_NE(shellOutput("echo \"<$TERM|$COLORTERM|$LANG>\"", {{"TERM", "vt100"}, {"LANG", "C"}})
                .find("<vt100|truecolor|C>"),
            std::string::npos);
}

TEST(PtyChannelTest, InputReachesTheProgramAndItsSizeFollowsResize) {
  auto channel = PtyChannel::start("/bin/sh", {}, 80, 24);
  Screen screen(*channel);
  channel->write("stty size; echo 'typed'\"-here\"\n");
  EXPECT_TRUE(screen.waitFor("24 80"));
  EXPECT_TRUE(screen.waitFor("typed-here"));
  channel->resize(132, 50, 1000, 800);
  channel->write("stty size\n");
  EXPECT_TRUE(screen.waitFor("50 132"));
  channel->write("exit 0\n");
  runUntilDone(endOf(*channel));
}

// Paused, the channel reads nothing more and the program blocks on its full terminal; resumed,
// the output flows again. What the program printed last before ending arrives even while paused.
TEST(PtyChannelTest, APausedChannelHoldsTheProgramBack) {
  auto channel = PtyChannel::start("/bin/sh", {"-c", "yes flood"}, 80, 24);
  std::size_t received = 0;
  channel->listen([&](std::string_view bytes) { received += bytes.size(); }, [] {});
  ASSERT_TRUE(runLoopUntil([&] { return received > 100000; }));
  channel->setPaused(true);
  runLoopUntil([] { return false; }, std::chrono::milliseconds(100)); // what was in flight
  const std::size_t paused = received;
  runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(received, paused);
  channel->setPaused(false);
  EXPECT_TRUE(runLoopUntil([&] { return received > paused + 100000; }));
  channel->close();

  auto last = PtyChannel::start("/bin/sh", {"-c", "sleep 0.3; echo last words"}, 80, 24);
  Screen screen(*last);
  last->setPaused(true);
  runUntilDone(endOf(*last));
  EXPECT_TRUE(screen.waitFor("last words"));
}

TEST(PtyChannelTest, EndsCleanWithTheExitCodeAndLeavesNoZombie) {
  auto channel = PtyChannel::start("/bin/sh", {"-c", "echo last words; exit 3"}, 80, 24);
  Screen screen(*channel);
  EXPECT_EQ(runUntilDone(endOf(*channel)), (ChannelEnd{.clean = true, .exitCode = 3}));
  EXPECT_TRUE(runLoopUntil([&] { return screen.closed; }));
  EXPECT_NE(screen.text.find("last words"), std::string::npos);
  EXPECT_EQ(::waitpid(channel->pid(), nullptr, WNOHANG), -1); // reaped already
  EXPECT_EQ(errno, ECHILD);
}

TEST(PtyChannelTest, CloseHangsTheProgramUp) {
  auto channel = PtyChannel::start("/bin/sleep", {"60"}, 80, 24);
  channel->close();
  EXPECT_EQ(runUntilDone(endOf(*channel)), (ChannelEnd{.clean = true, .exitCode = 128 + SIGHUP}));
}

// An interactive login shell ignores SIGTERM: closing it hangs it up, and it passes the hang-up on
// to its jobs.
TEST(PtyChannelTest, CloseEndsAnInteractiveShellAndItsJobs) {
  g_unsetenv("SHELL");
  testing::TempDir home;
  g_setenv("HOME", home.path().c_str(), TRUE);
  auto channel = PtyChannel::localShell(80, 24);
  Screen screen(*channel);
  channel->write("sleep 1000 & echo job=$((0 + $!))=\n");
  // The number the shell printed: "job=" and digits (the echoed command line has "job=$((").
  std::string job;
  ASSERT_TRUE(runLoopUntil([&] {
    for (std::size_t at = screen.text.find("job="); at != std::string::npos && job.empty();
         at = screen.text.find("job=", at + 1)) {
      const std::size_t end = screen.text.find('=', at + 4);
      const std::string digits = screen.text.substr(at + 4, end - at - 4);
      if (end != std::string::npos && !digits.empty() &&
          digits.find_first_not_of("0123456789") == std::string::npos) {
        job = digits;
      }
    }
    return !job.empty();
  }));
  ASSERT_TRUE(std::filesystem::exists("/proc/" + job));
  const auto closedAt = std::chrono::steady_clock::now();
  channel->close();
  EXPECT_TRUE(screen.closed);
  EXPECT_EQ(runUntilDone(endOf(*channel)), (ChannelEnd{.clean = true, .exitCode = 128 + SIGHUP}));
  EXPECT_LT(std::chrono::steady_clock::now() - closedAt, std::chrono::seconds(2)); // no kill needed
  EXPECT_TRUE(runLoopUntil([&] { return ended(job); }));
}

// A program that ignores the hang-up too is killed after a short grace.
TEST(PtyChannelTest, AProgramThatIgnoresTheHangUpIsKilled) {
  auto channel = PtyChannel::start("/bin/sh", {"-c", "trap '' HUP TERM; echo ready; sleep 60"}, 80, 24);
  Screen screen(*channel);
  ASSERT_TRUE(screen.waitFor("ready"));
  channel->close();
  EXPECT_EQ(runUntilDone(endOf(*channel)), (ChannelEnd{.clean = true, .exitCode = 128 + SIGKILL}));
}

TEST(PtyChannelTest, DroppingARunningChannelStillReapsItsProgram) {
  auto channel = PtyChannel::start("/bin/sleep", {"60"}, 80, 24);
  const GPid pid = channel->pid();
  channel.reset();
  EXPECT_TRUE(runLoopUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
}

TEST(PtyChannelTest, AProgramThatCannotStartIsReported) {
  try {
    PtyChannel::start("/nonexistent/program", {}, 80, 24);
    FAIL() << "started";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("Failed to create PTY: ", 0), 0u) << failure.what();
  }
}

TEST(FindExecutableTest, FollowsPathInOrderAndSkipsEmptyEntries) {
  testing::TempDir usr;
  testing::TempDir opt;
  std::ofstream(opt.file("tool")) << "#!/bin/sh\n"; // not executable: that plays no part
  std::ofstream(usr.file("both")) << "";
  std::ofstream(opt.file("both")) << "";
  g_setenv("PATH", (usr.path() + "::" + opt.path()).c_str(), TRUE);
  EXPECT_EQ(findExecutable("tool"), opt.file("tool"));
  EXPECT_EQ(findExecutable("both"), usr.file("both"));
  EXPECT_EQ(findExecutable("missing"), std::nullopt);
  g_setenv("PATH", "", TRUE);
  EXPECT_EQ(findExecutable("sh"), std::nullopt); // an empty entry is not the current directory
  g_unsetenv("PATH");
  EXPECT_EQ(findExecutable("sh"), std::nullopt);
}

} // namespace
} // namespace vesk
