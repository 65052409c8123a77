// The SFTP client and the host's file source against OpenSSH's sftp-server, reached through a
// real sshd on loopback.
#include "app/core/files/sftp_file_source.h"
#include "app/core/ssh/sftp_file.h"
#include "app/core/ssh/ssh_service.h"
#include "tests/support/heap_in_use.h"
#include "tests/support/run_loop.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace vesk {
namespace {

// The home of the account sshd signs in (this process's HOME is a test folder of its own).
std::string accountHome() { return getpwuid(getuid())->pw_dir; }

using testing::failureOf;
using testing::runUntilDone;
using namespace std::chrono_literals;

// Reads through the local file system, not the SFTP client, so a test sees what the server really
// stored. A file that cannot be opened gives an empty string, not a failure.
std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The seed is fixed, so the same size gives the same bytes on each run and a failing comparison
// can be repeated. Size 0 gives an empty string.
std::string randomBytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// The client and the path are taken by value, so the coroutine's own frame keeps both alive across
// its suspensions, whatever the caller does with its copies.
Task<std::string> readAll(std::shared_ptr<SftpClient> sftp, std::string path) {
  std::unique_ptr<SftpFile> file = co_await sftp->open(path, sftp::kOpenRead);
  std::string content;
  {
    // The inner block destroys the reader, which refers to the file, before the file is closed and
    // freed.
    SftpReader reader(*file);
    while (true) {
      std::optional<std::string> chunk = co_await reader.next();
      // A missing chunk marks the end of the file. An empty file therefore leaves the loop with
      // content still empty.
      if (!chunk) break;
      content += *chunk;
    }
  }
  co_await file->close();
  co_return content;
}

// Writes content in pieces of piece bytes; gives what progress reported.
Task<std::vector<std::uint64_t>> writeAll(std::shared_ptr<SftpClient> sftp, std::string path,
                                          std::string content, std::size_t piece) {
  // Truncating matters when the path already exists: the tail of a longer old file would otherwise
  // stay behind the new content.
  const std::uint32_t flags = sftp::kOpenWrite | sftp::kOpenCreate | sftp::kOpenTruncate;
  std::unique_ptr<SftpFile> file = co_await sftp->open(path, flags);
  std::vector<std::uint64_t> progress;
  {
    // The callback keeps a reference to progress, which is declared outside the block and so
    // outlives the writer.
    SftpWriter writer(*file, [&progress](std::uint64_t total) { progress.push_back(total); });
    // substr cuts the last piece to what is left: 10 bytes with a piece of 100000 make one write
    // of 10. Empty content makes no write at all, and the test of empty files expects no progress
    // then. A piece of 0 would loop forever on content that is not empty.
    for (std::size_t at = 0; at < content.size(); at += piece) {
      co_await writer.write(content.substr(at, piece));
    }
    // The writer is finished while the file is still open. The tests expect the last reported
    // total to equal the full size once this function returns.
    co_await writer.finish();
  }
  co_await file->close();
  co_return progress;
}

// Gives each test a signed-in connection and an open SFTP client against an sshd of its own. The
// config lines go to that sshd, which is how the derived fixtures below swap the SFTP subsystem
// while keeping the same sign-in.
struct SftpClientTest : ::testing::Test {
  explicit SftpClientTest(const std::vector<std::string>& config = {}) : sshd(config) {
    const testing::TestKey key = testing::makeKey(keys, "id_ed25519", "ed25519");
    sshd.authorize(key.publicKey);
    SshConnectRequest request = testing::pinnedRequest(sshd);
    request.credentials.privateKey = SecretText(key.privateKey);
    connection = runUntilDone(service.connect(std::move(request)));
    sftp = runUntilDone(connection->sftp());
  }

  testing::TempDir keys;
  testing::TempDir folder; // the server's files: sshd runs on this machine
  testing::Sshd sshd;
  // The clock is a constant, so nothing the service derives from it varies between runs.
  SshService service{[] { return std::int64_t{1'700'000'000'000}; }};
  // Members are destroyed in reverse order: the client reference goes first, then the connection,
  // then the service that made it, and sshd and the folders last. Keep that order when adding
  // members.
  std::unique_ptr<SshConnection> connection;
  std::shared_ptr<SftpClient> sftp;
};

TEST_F(SftpClientTest, OpensOnceAndListsAFolderWithAttributes) {
  // Asking again gives the same shared client, not a second SFTP channel's client.
  EXPECT_EQ(runUntilDone(connection->sftp()), sftp);
  EXPECT_EQ(sftp->readLength(), 261120u); // OpenSSH's limits
  EXPECT_EQ(runUntilDone(sftp->realPath(".")), accountHome());

  std::ofstream(folder.file("notes.txt")) << "hello";
  std::filesystem::create_directory(folder.file("sub"));
  std::filesystem::create_symlink(folder.file("notes.txt"), folder.file("link"));
  // The name stat is both a function and a type here, so the struct keyword is needed to pick the
  // type.
  struct stat status {};
  ::stat(folder.file("notes.txt").c_str(), &status);

  std::vector<SftpName> entries = runUntilDone(sftp->list(folder.path(), 1000));
  // A server may list names in whatever order its file system yields them. Sorting by name makes
  // the indexes below fixed, with the dot entries ahead of the letters.
  std::ranges::sort(entries, {}, &SftpName::name);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, ".");
  EXPECT_EQ(entries[1].name, "..");
  EXPECT_EQ(entries[2].name, "link");
  EXPECT_TRUE(entries[2].attributes.isLink()); // listed without following the link
  EXPECT_EQ(entries[3].name, "notes.txt");
  EXPECT_TRUE(entries[3].attributes.isRegularFile());
  EXPECT_EQ(entries[3].attributes.size, 5u);
  // The protocol carries times as 32-bit seconds, so the wider local value is narrowed before the
  // two are compared.
  EXPECT_EQ(entries[3].attributes.modified, static_cast<std::uint32_t>(status.st_mtime));
  EXPECT_EQ(entries[4].name, "sub");
  EXPECT_TRUE(entries[4].attributes.isDirectory());

  EXPECT_TRUE(runUntilDone(sftp->stat(folder.file("link"))).isRegularFile()); // followed
}

TEST_F(SftpClientTest, FilesGoUpAndComeBackWhole) {
  // Empty, smaller than one request, exactly one request, and many requests with a short end.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{10}, std::size_t{261120}, std::size_t{3 * 1024 * 1024 + 17}}) {
    SCOPED_TRACE(size);
    const std::string content = randomBytes(size);
    const std::string path = folder.file("file-" + std::to_string(size));
    // Pieces of 100000 bytes do not line up with the 261120-byte read length, so uploads and
    // downloads are cut at different places. The largest file, 3145745 bytes, reads back as 12
    // full lengths and 12305 bytes more.
    const std::vector<std::uint64_t> progress =
        runUntilDone(writeAll(sftp, path, content, 100'000));
    EXPECT_EQ(contentsOf(path), content);
    // The branch also protects back(), which must not be called on an empty vector.
    if (size > 0) {
      // Progress is a running total, so it may repeat but must not fall, and it ends at the file's
      // size.
      EXPECT_TRUE(std::ranges::is_sorted(progress));
      EXPECT_EQ(progress.back(), size);
    } else {
      EXPECT_TRUE(progress.empty());
    }
    EXPECT_EQ(runUntilDone(readAll(sftp, path)), content);
  }
}

TEST_F(SftpClientTest, RenamesRemovesAndMakesFolders) {
  std::ofstream(folder.file("a")) << "a";
  runUntilDone(sftp->rename(folder.file("a"), folder.file("b")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("a")));
  EXPECT_EQ(contentsOf(folder.file("b")), "a");

  runUntilDone(sftp->makeDirectory(folder.file("new")));
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("new")));
  runUntilDone(sftp->rename(folder.file("b"), folder.file("new/b"))); // a move
  // The folder still holds b. This version of the protocol has no status for a folder that is not
  // empty, so the server answers with its general failure.
  const auto notEmpty = failureOf<SftpError>(sftp->removeDirectory(folder.file("new")));
  ASSERT_TRUE(notEmpty);
  EXPECT_EQ(notEmpty->status(), sftp::kFailure);

  runUntilDone(sftp->remove(folder.file("new/b")));
  runUntilDone(sftp->removeDirectory(folder.file("new")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("new")));
}

TEST_F(SftpClientTest, AMissingFileIsStatusTwo) {
  const std::string missing = folder.file("missing");
  // The four requests run one after the other while the list is built, before the loop body checks
  // the first of them. Each kind of request must report the same status and message.
  for (auto failure : {failureOf<SftpError>(sftp->stat(missing)),
                       failureOf<SftpError>(sftp->open(missing, sftp::kOpenRead)),
                       failureOf<SftpError>(sftp->list(missing, 1000)),
                       failureOf<SftpError>(sftp->remove(missing))}) {
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), sftp::kNoSuchFile);
    EXPECT_EQ(failure->message(), "No such file");
  }
  // The client goes on after failures.
  EXPECT_EQ(runUntilDone(sftp->list(folder.path(), 1000)).size(), 2u);
}

TEST_F(SftpClientTest, AReaderDroppedMidFileLeavesTheClientWorking) {
  // At 261120 bytes a read, 8 MiB needs 33 reads, so plenty of the file is still unread when the
  // reader below is dropped.
  const std::string content = randomBytes(8 * 1024 * 1024);
  std::ofstream(folder.file("big"), std::ios::binary) << content;
  auto firstChunk = [](std::shared_ptr<SftpClient> sftp, std::string path) -> Task<std::string> {
    std::unique_ptr<SftpFile> file = co_await sftp->open(path, sftp::kOpenRead);
    // Declared after the file, so it is destroyed before it. Both go at co_return without a close,
    // while reads may still be unanswered.
    SftpReader reader(*file);
    std::optional<std::string> chunk = co_await reader.next();
    co_await reader.next(); // a few more requests go out
    co_return chunk.value_or("");
  };
  // The first chunk is exactly one read length, the value the first test checks.
  EXPECT_EQ(runUntilDone(firstChunk(sftp, folder.file("big"))), content.substr(0, 261120));
  // The abandoned reads are answered now; later requests still get their own answers.
  EXPECT_EQ(runUntilDone(readAll(sftp, folder.file("big"))), content);
}

TEST_F(SftpClientTest, ClosingTheConnectionFailsWhatWaits) {
  connection->close();
  // The request is made after the close, so no reply can come. It must end with a status of its
  // own instead of waiting for one.
  const auto failure = failureOf<SftpError>(sftp->realPath("."));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status(), sftp::kConnectionLost);
}

// The -R option makes OpenSSH's sftp-server read-only. The path is fixed, so these tests need the
// server binary installed there.
struct ReadOnlySftpTest : SftpClientTest {
  ReadOnlySftpTest() : SftpClientTest({"Subsystem sftp /usr/lib/openssh/sftp-server -R"}) {}
};

TEST_F(ReadOnlySftpTest, ARefusedWriteIsStatusThree) {
  // A read-only server already refuses an open that asks for writing, so the failure comes before
  // any byte is sent.
  const auto failure =
      failureOf<SftpError>(sftp->open(folder.file("new"), sftp::kOpenWrite | sftp::kOpenCreate));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status(), sftp::kPermissionDenied);
  EXPECT_EQ(failure->message(), "Permission denied");
}

// Bytes handed out in fixed pieces.
class PiecesStream final : public ByteStream {
public:
  // The piece must be at least 1. With 0, next() would hand out empty chunks without advancing,
  // and the stream would not end.
  PiecesStream(std::string bytes, std::size_t piece) : m_bytes(std::move(bytes)), m_piece(piece) {}
  Task<std::optional<std::string>> next() override {
    // An empty source ends at the first call, and a finished one answers the same way however
    // often it is asked again.
    if (m_at >= m_bytes.size()) co_return std::nullopt;
    // substr shortens the last chunk to what is left, and the position then moves by the chunk's
    // real size.
    std::string chunk = m_bytes.substr(m_at, m_piece);
    m_at += chunk.size();
    co_return chunk;
  }

private:
  std::string m_bytes;
  std::size_t m_piece;
  std::size_t m_at = 0;
};

// The source is held by reference, so it must live until the task is done. The tests ensure this
// by running the task to its end in the same statement.
Task<std::string> readStream(FileSource& source, std::string path) {
  std::unique_ptr<ByteStream> stream = co_await source.read(path);
  std::string content;
  while (true) {
    std::optional<std::string> chunk = co_await stream->next();
    if (!chunk) co_return content;
    content += *chunk;
  }
}

Task<void> writeStream(FileSource& source, std::string path, std::string content,
                       std::vector<std::uint64_t>* progress) {
  // The stream lives in this coroutine's frame, and the write that borrows it is awaited, so it
  // outlasts the write. A piece of 300000 is larger than the 261120-byte read length: 2097155
  // bytes come as six full pieces and one of 297155.
  PiecesStream bytes(std::move(content), 300'000);
  co_await source.write(path, bytes,
                        [progress](std::uint64_t total) { progress->push_back(total); });
}

using SftpFileSourceTest = SftpClientTest;

TEST_F(SftpFileSourceTest, ListsWithAParentEntryExceptAtTheRoot) {
  SftpFileSource source(sftp, "web-1");
  EXPECT_EQ(source.label(), "web-1");
  EXPECT_EQ(runUntilDone(source.home()), accountHome());
  std::ofstream(folder.file("notes.txt")) << "hello";
  std::filesystem::create_directory(folder.file("sub"));
  std::filesystem::create_symlink(folder.file("sub"), folder.file("link"));

  std::vector<FileEntry> entries = runUntilDone(source.list(folder.path()));
  // The four are the parent entry, the file, the folder and the link.
  ASSERT_EQ(entries.size(), 4u); // no "."
  // Checked before sorting, because the source itself must put the parent first. Sorting keeps it
  // there, as ".." comes before names that start with a letter.
  EXPECT_TRUE(entries[0].isParent());
  EXPECT_EQ(entries[0].path, parentOf(folder.path()));
  EXPECT_TRUE(entries[0].isDirectory);
  std::ranges::sort(entries, {}, &FileEntry::name);
  EXPECT_EQ(entries[1].name, "link");
  EXPECT_TRUE(entries[1].isLink);
  // A link is listed without a size, even though the server reports attributes for it. Folders are
  // treated alike below.
  EXPECT_FALSE(entries[1].size);
  EXPECT_EQ(entries[2].path, folder.file("notes.txt"));
  EXPECT_EQ(entries[2].size, 5u);
  EXPECT_TRUE(entries[2].modified);
  EXPECT_TRUE(entries[3].isDirectory);
  EXPECT_FALSE(entries[3].size);

  const std::vector<FileEntry> root = runUntilDone(source.list("/"));
  EXPECT_TRUE(std::ranges::none_of(root, &FileEntry::isParent));
  EXPECT_TRUE(
      std::ranges::any_of(root, [](const FileEntry& entry) { return entry.path == "/tmp"; }));
}

TEST_F(SftpFileSourceTest, StreamsFilesBothWaysWithProgress) {
  SftpFileSource source(sftp, "web-1");
  const std::string content = randomBytes(2 * 1024 * 1024 + 3);
  std::vector<std::uint64_t> progress;
  runUntilDone(writeStream(source, folder.file("up"), content, &progress));
  EXPECT_EQ(contentsOf(folder.file("up")), content);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::ranges::is_sorted(progress));
  EXPECT_EQ(progress.back(), content.size());
  EXPECT_EQ(runUntilDone(readStream(source, folder.file("up"))), content);

  runUntilDone(source.makeDirectory(folder.file("box")));
  runUntilDone(source.rename(folder.file("up"), folder.file("box/up")));
  const auto entries = runUntilDone(source.list(folder.file("box")));
  // The folder holds one file and the parent entry leads the list, so the last entry is the file.
  // Taking the first would aim the deletion at the parent.
  runUntilDone(source.deleteEntry(entries.back()));
  // The entry is built by hand and marked as a directory, since removing a folder and removing a
  // file are different SFTP requests.
  runUntilDone(source.deleteEntry(
      FileEntry{.name = "box", .path = folder.file("box"), .isDirectory = true}));
  EXPECT_FALSE(std::filesystem::exists(folder.file("box")));
}

TEST_F(SftpFileSourceTest, FailuresReadAsSentences) {
  SftpFileSource source(sftp, "web-1");
  std::filesystem::create_directories(folder.file("full/inside"));
  EXPECT_EQ(testing::failureMessageOf<FileOpFailure>(source.list(folder.file("gone"))),
            "That file or folder is not there any more.");
  EXPECT_EQ(testing::failureMessageOf<FileOpFailure>(readStream(source, folder.file("gone"))),
            "That file or folder is not there any more.");
  // The folder still contains "inside", so this also shows that deleting a folder does not delete
  // what it holds.
  EXPECT_EQ(testing::failureMessageOf<FileOpFailure>(source.deleteEntry(
                FileEntry{.name = "full", .path = folder.file("full"), .isDirectory = true})),
            "The server could not complete that.");
  // This error is built by hand, so the mapping to a sentence is checked without a round trip to
  // the server.
  const SftpError lost(sftp::kConnectionLost, "");
  EXPECT_EQ(fileFailureOf(lost).message(), "The server refused that.");
}

TEST_F(ReadOnlySftpTest, ARefusedWriteReadsAsRefusedAccess) {
  SftpFileSource source(sftp, "web-1");
  std::vector<std::uint64_t> progress;
  EXPECT_EQ(testing::failureMessageOf<FileOpFailure>(
                writeStream(source, folder.file("new"), "bytes", &progress)),
            "The server refused access to that.");
}

// A server that lists what no real file system holds, through sshd as its SFTP subsystem.
struct ScriptedSftpTest : SftpClientTest {
  // The script's path is a string literal from the build, joined to its neighbours at compile
  // time. The mode follows as the script's argument and picks what the server plays.
  explicit ScriptedSftpTest(const std::string& mode)
      : SftpClientTest({"Subsystem sftp /usr/bin/python3 " VESK_SCRIPTED_SFTP_SERVER " " + mode}) {}
};

struct HostileNamesTest : ScriptedSftpTest {
  HostileNamesTest() : ScriptedSftpTest("names") {}
};

TEST_F(HostileNamesTest, NamesThatAreNotOneEntryOfTheFolderAreLeftOut) {
  SftpFileSource source(sftp, "web-1");
  const std::vector<FileEntry> entries = runUntilDone(source.list("/hostile"));
  std::vector<std::string> names;
  for (const FileEntry& entry : entries) names.push_back(entry.name);
  // The parent entry is the source's own, so one listed name is left. Its path below is the folder
  // joined with that name.
  EXPECT_EQ(names, (std::vector<std::string>{"..", "good.txt"}));
  EXPECT_EQ(entries[1].path, "/hostile/good.txt");
}

struct EndlessListingTest : ScriptedSftpTest {
  EndlessListingTest() : ScriptedSftpTest("strays") {}
};

// The server never ends the listing and sends, beside each part, replies to requests never made.
TEST_F(EndlessListingTest, AListingStopsAtItsLimitAndRepliesNobodyAskedForAreDropped) {
  SftpFileSource source(sftp, "web-1");
  // Measured after the connection is up, so the difference covers the listing and not the sign-in.
  const long before = testing::heapInUseKiB();
  // A listing this long gets 120 seconds in place of the default wait.
  const std::vector<FileEntry> entries = runUntilDone(source.list("/hostile"), 120s);
  EXPECT_EQ(entries.size(), kMostListedEntries + 1); // and ".."
  EXPECT_EQ(entries.back().name, "file-99999");
  // 100 MiB of replies nobody asked for came with it; the entries take far less.
  EXPECT_LT(testing::heapInUseKiB() - before, 64 * 1024);
  EXPECT_EQ(runUntilDone(sftp->realPath(".")), "/hostile"); // and the client still works
}

TEST(FilePathsTest, ParentsAndJoins) {
  // The root is its own parent, so walking upward stops there. Trailing and doubled slashes do not
  // count as levels, and an empty path is treated as the root.
  const std::pair<std::string, std::string> parents[] = {
      {"/", "/"}, {"/etc", "/"}, {"/etc/", "/"}, {"/etc/ssh", "/etc"}, {"/a//b", "/a"}, {"", "/"}};
  for (const auto& [path, parent] : parents) EXPECT_EQ(parentOf(path), parent) << path;
  EXPECT_EQ(joinPath("/", "etc"), "/etc");
  EXPECT_EQ(joinPath("/etc", "ssh"), "/etc/ssh");
  EXPECT_EQ(joinPath("/etc/", "ssh"), "/etc/ssh");
  // Three dots make an ordinary name, while one and two have a meaning in paths. The last case
  // passes its length, 3, so the zero byte stays inside the string; without it the text would end
  // at "x", which is a plain name.
  const std::pair<std::string, bool> names[] = {{"notes.txt", true},
                                                {".bashrc", true},
                                                {"...", true},
                                                {"a b", true},
                                                {"", false},
                                                {".", false},
                                                {"..", false},
                                                {"a/b", false},
                                                {"/", false},
                                                {"../x", false},
                                                {std::string("x\0y", 3), false}};
  for (const auto& [name, plain] : names) EXPECT_EQ(isPlainName(name), plain) << name;
}

} // namespace
} // namespace vesk
