/*
 * Runs the real sync server binary and checks what an operator meets: the exit code and exact
 * error text for unusable arguments, and the permissions of the files it leaves on disk. run()
 * starts one process, waits for it to end and returns its outcome, while SyncServer keeps an
 * instance running in the background, first to occupy a port and then to have its files inspected.
 */
#include "tests/support/sync_server.h"
#include "tests/support/temp_dir.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

namespace vesk {
namespace {

struct Outcome {
  int exitCode = -1;
  std::string error;
};

// Takes the arguments by value because argv points into these strings; the binary's path goes in
// first, as a later insertion could move them and leave the pointers dangling.
Outcome run(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), testing::syncServerBinary());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  char* error = nullptr;
  int status = 0;
  GError* failure = nullptr;
  EXPECT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                           nullptr, nullptr, &error, &status, &failure));
  Outcome outcome{.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                  .error = error ? error : ""};
  g_free(error);
  return outcome;
}

TEST(SyncServerCommandLineTest, RefusesWhatItCannotUseWithASentence) {
  testing::TempDir folder;
  testing::SyncServer running;
  const std::string busyPort = running.url().substr(running.url().rfind(':') + 1);
  // A file where the database's folder should be: unwritable even for root.
  std::ofstream(folder.file("plain")) << "not a folder";
  const std::string database = folder.file("sync.db");

  struct Case {
    std::vector<std::string> arguments;
    // 2 for a command line that makes no sense, 1 for a sound one the server cannot carry out.
    int exitCode;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus"},
       2,
       "vesk-sync: Unknown option --bogus. Run vesk-sync --help for the options.\n"},
      {{"--listen", "localhost"},
       2,
       "vesk-sync: --listen takes an address and a port, for example 127.0.0.1:8470. Run "
       "vesk-sync --help for the options.\n"},
      {{"--listen", "127.0.0.1:99999"},
       2,
       "vesk-sync: The port in --listen must be a number from 0 to 65535. Run vesk-sync --help "
       "for the options.\n"},
      {{"--tls-key", "key.pem"},
       2,
       "vesk-sync: --tls-certificate and --tls-key go together. Run vesk-sync --help for the "
       "options.\n"},
      {{"--listen", "127.0.0.1:" + busyPort, "--database", database},
       1,
       "vesk-sync: Port " + busyPort + " on 127.0.0.1 is already in use.\n"},
      {{"--listen", "127.0.0.1:0", "--database", folder.file("plain/sync.db")},
       1,
       "vesk-sync: The database " + folder.file("plain/sync.db") +
           " cannot be opened for writing: unable to open database file.\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments[0];
    EXPECT_EQ(outcome.error, c.error) << c.arguments[0];
  }
  EXPECT_EQ(run({"--help"}).exitCode, 0);
}

// The database holds e-mails, salts, wrapped vault keys and ciphertexts: no other user of the
// machine may read it, nor its journal files, nor the server's key.
TEST(SyncServerCommandLineTest, ItsFilesAreForItsUserAlone) {
  const auto othersMayRead = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // Masks the group and other bits, write and execute included: 0644 leaves 044 and counts as
    // exposed, 0600 leaves 0.
    return (status.st_mode & 077) != 0;
  };
  testing::SyncServer server;
  const std::string database = server.databasePath();
  // Checked while the server runs, since SQLite normally removes -wal and -shm when the last
  // connection closes.
  for (const char* suffix : {"", "-wal", "-shm", ".key"}) {
    EXPECT_FALSE(othersMayRead(database + suffix)) << suffix;
  }
  // A database an older version left readable is made private when the server starts.
  server.stop();
  ::chmod(database.c_str(), 0644);
  server.start();
  EXPECT_FALSE(othersMayRead(database));
  // SQLite gives the journal the mode of the database file, so a journal made before the
  // tightening would show here.
  EXPECT_FALSE(othersMayRead(database + "-wal"));
}

} // namespace
} // namespace vesk
