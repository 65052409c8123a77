// The command history on a real unlocked vault: what is remembered and in which order, what is
// suggested, what reaches the disk (sealed), and what locking forgets.
#include "app/core/trimmed.h"
#include "app/features/history/command_history.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unlocked_vault.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct CommandHistoryTest : ::testing::Test {
  UnlockedVault device;
  TempDir folder;
  CommandHistory history{device.vault(), LocalStore(folder.path())};

  // Adds the commands in order and waits until the last is remembered.
  void add(const std::string& host, const Commands& commands) {
    for (const std::string& command : commands) history.add(host, command);
    ASSERT_TRUE(runLoopUntil([&] {
      const Commands kept = history.commandsOf(host);
      return !kept.empty() && kept.front() == trimmed(commands.back());
    }));
  }
  // Waits for the save that follows an addition.
  bool saved() {
    return runLoopUntil([&] { return !history.savePending() && fileText(stored()).size() > 0; },
                        5s);
  }
  std::string stored() const { return folder.file("history.json"); }
};

TEST(ShouldRememberTest, OnlyWhatTheHostEchoedAndIsNotMarkedPrivate) {
  const std::string longest(500, 'x');
  const struct {
    const char* line;
    std::string row;
    bool remembered;
  } cases[] = {
      {"ls -la", "user@host:~$ ls -la", true},
      {"ls -la  ", "user@host:~$ ls -la", true}, // trimmed
      {" ls -la", "user@host:~$  ls -la", false}, // a leading space keeps it out
      {"hunter2", "Password: ", false},           // not echoed
      {"   ", "user@host:~$    ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shouldRemember(c.line, c.row), c.remembered) << c.line;
  EXPECT_TRUE(shouldRemember(longest, "$ " + longest));
  EXPECT_FALSE(shouldRemember(longest + "x", "$ " + longest + "x")) << "501 characters";
}

TEST_F(CommandHistoryTest, TheNewestComesFirstOnceAndAtMost300AreKept) {
  add("web", {"pwd", "git status", "ls"});
  EXPECT_EQ(history.commandsOf("web"), (Commands{"ls", "git status", "pwd"}));
  add("web", {"  git status "});
  EXPECT_EQ(history.commandsOf("web"), (Commands{"git status", "ls", "pwd"}));
  Commands many;
  for (int i = 0; i < 310; ++i) many.push_back("echo " + std::to_string(i));
  add("web", many);
  const Commands kept = history.commandsOf("web");
  ASSERT_EQ(kept.size(), CommandHistory::kMostPerHost);
  EXPECT_EQ(kept.front(), "echo 309");
  EXPECT_EQ(kept.back(), "echo 10");
  EXPECT_TRUE(history.commandsOf("db").empty());
}

TEST_F(CommandHistoryTest, SuggestionsComeFromTheHostFirstThenFromOthers) {
  add("db", {"git pull", "git stash list"});
  add("web", {"git stash", "git status"});
  EXPECT_EQ(history.suggest("web", "git st"),
            (Commands{"git status", "git stash", "git stash list"}));
  EXPECT_EQ(history.suggest("db", "git st"),
            (Commands{"git stash list", "git status", "git stash"}));
  EXPECT_EQ(history.suggest("web", "git status"), Commands{}) << "only longer commands";
  EXPECT_EQ(history.suggest("web", "g"), Commands{});
  EXPECT_EQ(history.suggest("web", " g "), Commands{}) << "two characters once trimmed";
  EXPECT_EQ(history.suggest("web", "GIT"), Commands{}) << "case counts";
}

TEST_F(CommandHistoryTest, TheHistoryIsStoredSealedAndComesBackAfterAnUnlock) {
  add("web", {"echo stored-marker-4417"});
  ASSERT_TRUE(saved());
  const Json document = Json::parse(fileText(stored()));
  EXPECT_EQ(fileText(stored()).find("stored-marker"), std::string::npos) << "sealed";
  const std::optional<Json> opened =
      device.vault().openLocal(document.at("sealed").get<std::string>(), "vesk-command-history-v1");
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, (Json{{"hosts", {{"web", {"echo stored-marker-4417"}}}}}));

  // Locking forgets at once; the first suggestion after the unlock loads what was stored.
  int changes = 0;
  const ScopedConnection watch = history.changes().subscribe([&](int) { ++changes; });
  device.vault().lock();
  EXPECT_TRUE(history.commandsOf("web").empty());
  EXPECT_EQ(changes, 2) << "told at once";
  EXPECT_EQ(history.suggest("web", "echo"), Commands{});
  runUntilDone(device.vault().unlock(SecretText("a master password")));
  history.suggest("web", "echo");
  EXPECT_TRUE(runLoopUntil(
      [&] { return history.commandsOf("web") == Commands{"echo stored-marker-4417"}; }));

  // Another history on the same files reads it too.
  CommandHistory later(device.vault(), LocalStore(folder.path()));
  later.suggest("web", "ec");
  EXPECT_TRUE(runLoopUntil(
      [&] { return later.suggest("web", "ec") == Commands{"echo stored-marker-4417"}; }));
}

TEST_F(CommandHistoryTest, ACommandWaitingForTheLoadIsForgottenWhenTheVaultLocks) {
  history.add("web", "echo before-the-lock"); // waits for the stored history, being read
  device.vault().lock();
  runUntilDone(device.vault().unlock(SecretText("a master password")));
  history.suggest("web", "ec");
  ASSERT_TRUE(runLoopUntil([&] { return history.changes().value() > 0; })) << "loaded";
  EXPECT_TRUE(history.commandsOf("web").empty());
}

TEST_F(CommandHistoryTest, AHistoryThatDoesNotOpenStartsEmptyAndIsReplaced) {
  for (const char* damaged : {R"({"sealed": "bm90IHNlYWxlZA=="})", "not json", R"({"sealed": 7})"}) {
    SCOPED_TRACE(damaged);
    std::ofstream(stored()) << damaged;
    CommandHistory fresh(device.vault(), LocalStore(folder.path()));
    fresh.add("web", "uptime");
    ASSERT_TRUE(runLoopUntil([&] { return fresh.commandsOf("web") == Commands{"uptime"}; }));
    ASSERT_TRUE(runLoopUntil([&] { return fileText(stored()) != damaged; }, 5s));
    CommandHistory reread(device.vault(), LocalStore(folder.path()));
    reread.suggest("web", "up");
    EXPECT_TRUE(
        runLoopUntil([&] { return reread.commandsOf("web") == Commands{"uptime"}; }));
  }
}

TEST_F(CommandHistoryTest, ClearingForgetsAndStoresAnEmptyHistory) {
  add("web", {"echo cleared-marker"});
  ASSERT_TRUE(saved());
  runUntilDone(history.clear());
  EXPECT_TRUE(history.commandsOf("web").empty());
  CommandHistory reread(device.vault(), LocalStore(folder.path()));
  reread.suggest("web", "ec");
  ASSERT_TRUE(runLoopUntil([&] { return reread.changes().value() > 0; })) << "loaded";
  EXPECT_TRUE(reread.commandsOf("web").empty());
  EXPECT_FALSE(history.savePending());
}

} // namespace
} // namespace vesk::testing
