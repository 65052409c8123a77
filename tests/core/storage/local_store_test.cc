/*
 * Drives a LocalStore on a real temporary directory and checks both what it reads back and the
 * files, modes and bytes it leaves on disk. Its operations are coroutine tasks, so a test either
 * runs one to its end with runUntilDone or starts several in a TaskScope and turns the run loop
 * until a counter shows they finished. readyStore completes init before handing the store over,
 * while damaged, stale or blocking files are planted straight through the filesystem. The cases
 * pin down that unreadable content reads as empty or absent and that overlapping changes to one
 * file keep their order.
 */
#include "app/core/async/task_scope.h"
#include "app/core/failure.h"
#include "app/core/storage/local_store.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace vesk {
namespace {

using testing::runUntilDone;

// Reads the raw bytes, whitespace included, so callers can compare exact file contents. A file
// that cannot be opened gives an empty string.
std::string contentsOf(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  // The mask drops the file type bits, so a directory's 040700 compares as plain 0700.
  return info.st_mode & 0777;
}

LocalStore readyStore(const std::string& directory) {
  LocalStore store(directory);
  runUntilDone(store.init());
  return store;
}

TEST(LocalStoreTest, UnreadableSettingsReadAsAnEmptyObject) {
  testing::TempDir dir;
  LocalStore store = readyStore(dir.file("data"));
  const std::string path = dir.file("data/settings.json");
  // The first four cases are blank or malformed text or a non-object; the last two are valid JSON
  // that is still not an object.
  for (const char* contents : {"", "   \n", "{not json", "[1, 2]", "\"text\"", "null"}) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the load below.
    std::ofstream(path) << contents;
    EXPECT_EQ(runUntilDone(store.loadSettings()), Json::object()) << contents;
  }
  std::filesystem::remove(path);
  EXPECT_EQ(runUntilDone(store.loadSettings()), Json::object());
  std::filesystem::create_directory(path); // not a file at all
  EXPECT_EQ(runUntilDone(store.loadSettings()), Json::object());
  std::filesystem::remove(path);
  // A proper object at the same path now loads, which shows the empty results above came from the
  // contents and not from looking in the wrong place.
  std::ofstream(path) << R"({"theme_mode":"dark"})";
  EXPECT_EQ(runUntilDone(store.loadSettings()), Json::parse(R"({"theme_mode":"dark"})"));
}

TEST(LocalStoreTest, SavesStartedBackToBackLandInOrder) {
  testing::TempDir dir;
  LocalStore first = readyStore(dir.path());
  LocalStore second = readyStore(dir.path()); // another owner, the same file
  TaskScope scope;
  std::vector<int> finished;
  for (int i = 1; i <= 20; ++i) {
    // Odd n go to first and even n to second, so neighbouring saves come from different objects
    // and their order has to hold across instances, not just within one.
    LocalStore& store = i % 2 ? first : second;
    // The lambda captures nothing and takes parameters instead: they live in the coroutine frame,
    // whereas captures would die with the lambda object while the save is still running.
    scope.spawn([](LocalStore& s, int n, std::vector<int>& done) -> Task<void> {
      // The padding keeps each document near 50 kB, from 49999 characters for n = 1 down to 49980
      // for n = 20.
      Json settings = {{"n", n}, {"padding", std::string(static_cast<std::size_t>(50000 - n), 'x')}};
      co_await s.saveSettings(std::move(settings));
      done.push_back(n);
    }(store, i, finished));
  }
  ASSERT_TRUE(testing::runLoopUntil([&] { return finished.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(finished[static_cast<std::size_t>(i)], i + 1);
  // The file must hold the save started last, although it was written through second and is read
  // through first.
  EXPECT_EQ(runUntilDone(first.loadSettings())["n"], 20);
  EXPECT_FALSE(std::filesystem::exists(dir.file("settings.json.tmp")));
}

TEST(LocalStoreTest, StaleTemporaryFileFromACrashIsIgnoredThenReplaced) {
  testing::TempDir dir;
  LocalStore store = readyStore(dir.path());
  runUntilDone(store.saveSettings({{"theme_mode", "light"}}));
  // A crash between writing the temporary file and renaming it.
  std::ofstream(dir.file("settings.json.tmp")) << R"({"theme_mode":"da)";
  // Loading looks at settings.json alone, so the half-written text beside it changes nothing.
  EXPECT_EQ(runUntilDone(store.loadSettings())["theme_mode"], "light");
  runUntilDone(store.saveSettings({{"theme_mode", "dark"}}));
  // The comparison is byte for byte: compact JSON, with no spaces and no final newline.
  EXPECT_EQ(contentsOf(dir.file("settings.json")), R"({"theme_mode":"dark"})");
  EXPECT_FALSE(std::filesystem::exists(dir.file("settings.json.tmp")));
}

// The target is made a non-empty directory, which nobody can rename a file over (a read-only
// directory would not stop root, as which CI runs).
TEST(LocalStoreTest, FailedWriteReachesTheCallerAndTheNextWriteStillRuns) {
  testing::TempDir dir;
  LocalStore store = readyStore(dir.path());
  std::filesystem::create_directory(dir.file("history.json"));
  // The child keeps history.json from being an empty directory.
  std::filesystem::create_directory(dir.file("history.json/blocker"));
  try {
    runUntilDone(store.saveDoc("history", {{"entries", Json::array()}}));
    FAIL() << "a write over a directory succeeded";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Vesk could not save a file on this device.");
    // The message shown to the user stays general; the name of the file travels in the detail.
    EXPECT_NE(failure.detail().find("history.json"), std::string::npos);
  }
  // With the obstacle gone, the same store object must write again: one failed save may not block
  // those queued after it.
  std::filesystem::remove_all(dir.file("history.json"));
  runUntilDone(store.saveDoc("history", {{"entries", Json::array({"ls"})}}));
  EXPECT_EQ(runUntilDone(store.loadDoc("history")), Json::parse(R"({"entries":["ls"]})"));
}

TEST(LocalStoreTest, DirectoryAndFilesAreOwnerOnly) {
  testing::TempDir dir;
  // Neither nested nor vesk exists yet, so init has to create the parent as well.
  const std::string data = dir.file("nested/vesk");
  LocalStore store = readyStore(data);
  EXPECT_EQ(modeOf(data), 0700u);
  runUntilDone(store.saveSettings({{"quick_unlock", false}}));
  runUntilDone(store.saveDoc("history", Json::object()));
  EXPECT_EQ(modeOf(data + "/settings.json"), 0600u);
  EXPECT_EQ(modeOf(data + "/history.json"), 0600u);
}

TEST(LocalStoreTest, InitRemovesTheObsoleteTeamsDocument) {
  testing::TempDir dir;
  // Planted before init runs, because init is the step that removes it.
  std::ofstream(dir.file("teams.json")) << "{}";
  LocalStore store = readyStore(dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir.file("teams.json")));
  EXPECT_EQ(store.recordingsDir(), dir.file("recordings"));
  // A document that was never saved reads as nullopt, unlike missing settings, which read as an
  // empty object.
  EXPECT_EQ(runUntilDone(store.loadDoc("history")), std::nullopt);
}

TEST(LocalStoreTest, ItemsSkipWhatCannotBeReadAndKeepTheirOrder) {
  struct Case {
    std::string vault;
    std::vector<std::string> ids;
  };
  // The first two vaults have no items array and give an empty list. In the third, 1 and "x" are
  // not objects, one entry has no id, one has the number 7 as id, b has a string as rev, and team
  // has a non-null team_id; these are skipped. An entry with only an id is enough, and a null
  // team_id counts as none, which leaves a, personal, c in file order.
  const Case cases[] = {
      {R"({"items":{}})", {}},
      {R"([1,2])", {}},
      {R"({"items":[1,"x",{"id":"a"},{"ciphertext":"no id"},{"id":7},{"id":"b","rev":"1"},)"
       R"({"id":"team","team_id":"x"},{"id":"personal","team_id":null},{"id":"c"}]})",
       {"a", "personal", "c"}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    LocalStore store = readyStore(dir.path());
    std::ofstream(dir.file("vault.json")) << c.vault;
    std::vector<std::string> ids;
    for (const StoredItem& item : runUntilDone(store.loadItems())) ids.push_back(item.id);
    EXPECT_EQ(ids, c.ids) << c.vault;
  }
}

TEST(LocalStoreTest, ItemsRoundTripWithAllSevenKeys) {
  testing::TempDir dir;
  LocalStore store = readyStore(dir.path());
  // The second item leaves ciphertext, rev and both times at their defaults, so the round trip
  // covers those too.
  const std::vector<StoredItem> items{
      {.id = "1", .ciphertext = "AQ==", .rev = 3, .createdAt = 10, .updatedAt = 20},
      {.id = "2", .deleted = true, .pendingPush = true},
      {.id = "quote \" back\\slash \n é", .ciphertext = "x"}}; // ids that need escaping
  runUntilDone(store.saveItems(items));
  EXPECT_EQ(runUntilDone(store.loadItems()), items);
  // The first 118 characters are exactly the opening of the array, the first item and its comma.
  // They fix the key names and their order, and show that false flags are written out, not left
  // out.
  EXPECT_EQ(contentsOf(dir.file("vault.json")).substr(0, 118),
            R"({"items":[{"id":"1","ciphertext":"AQ==","rev":3,"deleted":false,"created_at":10,)"
            R"("updated_at":20,"pending_push":false},)");
}

AccountInfo sampleAccount() {
  return AccountInfo{.id = "acc-1",
                     .email = "ada@example.com",
                     .kdf = KdfParams{.memoryKib = 1024},
                     .kdfSalt = "AAECAwQFBgcICQoLDA0ODw==",
                     .protectedVaultKey = "AQ==",
                     .revision = 7};
}

TEST(LocalStoreTest, AccountRoundTripsAndTheRevisionChangesAlone) {
  testing::TempDir dir;
  LocalStore store = readyStore(dir.path());
  EXPECT_FALSE(runUntilDone(store.loadAccount()));
  runUntilDone(store.saveRevision(3)); // no account yet: the revision is kept all the same
  // A stored revision without an account record must not pass for an account.
  EXPECT_FALSE(runUntilDone(store.loadAccount()));

  // The record itself carries revision 7 while 12 is stored beside it, so mixing up the two
  // numbers would show below.
  runUntilDone(store.saveAccount(sampleAccount(), 12));
  std::optional<StoredAccount> loaded = runUntilDone(store.loadAccount());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->account, sampleAccount());
  EXPECT_EQ(loaded->revision, 12);
  EXPECT_EQ(contentsOf(dir.file("account.json")).substr(0, 60),
            R"({"account":{"id":"acc-1","email":"ada@example.com","kdf":{"a)");

  runUntilDone(store.saveRevision(40));
  loaded = runUntilDone(store.loadAccount());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->account, sampleAccount());
  EXPECT_EQ(loaded->revision, 40);
}

// A sync stores its revision while a password change stores the new account record: each keeps
// what the other wrote, whichever read came first.
TEST(LocalStoreTest, ChangesOfOneFileStartedTogetherKeepEachOther) {
  testing::TempDir dir;
  LocalStore store = readyStore(dir.path());
  AccountInfo before = sampleAccount();
  runUntilDone(store.saveAccount(before, 1));
  AccountInfo after = before;
  after.protectedVaultKey = "bmV3IHdyYXBwZWQga2V5";
  TaskScope scope;
  int finished = 0;
  // The task is taken by value and so lives in this coroutine's frame until it has finished; done
  // is raised only after that.
  auto count = [](Task<void> change, int& done) -> Task<void> {
    co_await std::move(change);
    ++done;
  };
  // Two changes go to the account and two to the settings. If each read the old file before the
  // other wrote, the later write would bring back revision 1 or the old key, or drop one of the
  // settings.
  scope.spawn(count(store.saveRevision(7), finished));
  scope.spawn(count(store.saveAccountRecord(after), finished));
  scope.spawn(count(store.saveSetting("theme_mode", "dark"), finished));
  scope.spawn(count(store.saveSetting("quick_unlock", true), finished));
  ASSERT_TRUE(testing::runLoopUntil([&] { return finished == 4; }));
  const std::optional<StoredAccount> loaded = runUntilDone(store.loadAccount());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->account, after);
  EXPECT_EQ(loaded->revision, 7);
  const Json settings = runUntilDone(store.loadSettings());
  EXPECT_EQ(settings["theme_mode"], "dark");
  EXPECT_EQ(settings["quick_unlock"], true);
}

TEST(LocalStoreTest, UnreadableAccountReadsAsNone) {
  testing::TempDir dir;
  LocalStore store = readyStore(dir.path());
  const std::string path = dir.file("account.json");
  // The last case has a complete account and only its revision is of the wrong type, yet the whole
  // record is refused.
  for (const char* contents : {
           "{not json",
           R"({"revision": 4})",
           R"({"account": {"id": "a", "email": "e"}, "revision": 4})",  // no kdf or keys
           R"({"account": {"id": 5, "email": "e", "kdf": {}, "kdf_salt": "",
                           "protected_vault_key": ""}})",               // id of the wrong type
           R"({"account": {"id": "a", "email": "e", "kdf": {}, "kdf_salt": "",
                           "protected_vault_key": ""}, "revision": "x"})",
       }) {
    std::ofstream(path) << contents;
    EXPECT_FALSE(runUntilDone(store.loadAccount())) << contents;
  }
  std::ofstream(path) << R"({"account": {"id": "a", "email": "e", "kdf": {"iterations": 5},
      "kdf_salt": "c2FsdA==", "protected_vault_key": "AQ=="}, "revision": 9.7})";
  std::optional<StoredAccount> loaded = runUntilDone(store.loadAccount());
  ASSERT_TRUE(loaded);
  // The fraction is cut off, not rounded: 9.7 gives 9.
  EXPECT_EQ(loaded->revision, 9);
  // Fields missing from kdf keep their defaults, and a missing private key reads as empty instead
  // of making the account unreadable.
  EXPECT_EQ(loaded->account.kdf, (KdfParams{.iterations = 5}));
  EXPECT_EQ(loaded->account.protectedPrivateKey, "");
}

TEST(LocalStoreTest, ClearAllRemovesTheAccountCopyAndKeepsSettings) {
  testing::TempDir dir;
  {
    LocalStore fresh = readyStore(dir.file("fresh"));
    runUntilDone(fresh.clearAll()); // nothing there: still fine
  }
  LocalStore store = readyStore(dir.path());
  runUntilDone(store.saveSettings({{"theme_mode", "dark"}}));
  runUntilDone(store.saveItems({StoredItem{.id = "1"}}));
  runUntilDone(store.saveDoc("history", Json::object()));
  // Empty JSON is enough here, since clearing must remove the file whether or not it holds a
  // readable account.
  std::ofstream(dir.file("account.json")) << "{}";
  std::filesystem::create_directories(dir.file("recordings/2026"));
  std::ofstream(dir.file("recordings/2026/a.veskcast")) << "x";
  std::ofstream(dir.file("vault.json.tmp")) << "{\"items\": [half a vault"; // a write cut short
  // A cache write started just before the sign-out cannot bring the vault back afterwards.
  TaskScope scope;
  // Only started, not awaited, so this save may still be pending when clearAll is called.
  scope.spawn(store.saveItems({StoredItem{.id = "2"}}));
  runUntilDone(store.clearAll());
  for (const char* gone :
       {"vault.json", "vault.json.tmp", "account.json", "history.json", "recordings"}) {
    EXPECT_FALSE(std::filesystem::exists(dir.file(gone))) << gone;
  }
  EXPECT_EQ(runUntilDone(store.loadSettings())["theme_mode"], "dark");
}

TEST(LocalStoreTest, ClearAllSaysSoWhenAFileStays) {
  testing::TempDir dir;
  LocalStore store = readyStore(dir.path());
  std::filesystem::create_directories(dir.file("account.json/inside")); // cannot be unlinked
  // The leftover has to surface as a Failure; a clearAll that ended normally would tell the caller
  // the account copy was gone.
  EXPECT_EQ(testing::failureMessageOf<Failure>(store.clearAll()),
            "Vesk could not remove a file on this device.");
}

} // namespace
} // namespace vesk
