// Files streamed between this device and a host over the real sshd's sftp-server: both ways byte
// for byte with progress, over a file already there, and a cut connection that leaves no
// partial file under the real name.
#include "app/core/async/task_scope.h"
#include "app/core/files/local_file_source.h"
#include "app/core/files/sftp_file_source.h"
#include "app/features/files/file_transfer.h"
#include "tests/support/run_loop.h"
#include "tests/support/sshd.h"
#include "tests/support/temp_dir.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

namespace vesk {
namespace {

using testing::runUntilDone;

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string randomBytes(std::size_t size) {
  std::mt19937_64 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

struct FileTransferTest : ::testing::Test {
  FileTransferTest() {
    connection = runUntilDone(service.connect([this] {
      SshConnectRequest request = testing::pinnedRequest(server.sshd());
      request.credentials.privateKey = SecretText(server.key().privateKey);
      return request;
    }()));
    host = std::make_unique<SftpFileSource>(runUntilDone(connection->sftp()), "host");
  }
  FileEntry localEntry(const std::string& name) {
    return FileEntry{
        .name = name, .path = here.file(name), .size = std::filesystem::file_size(here.file(name))};
  }

  testing::KeyedSshd server;
  testing::TempDir here;  // this device's folder
  testing::TempDir there; // the host's folder (sshd runs on this machine)
  testing::TempDir back;  // where downloads land
  SshService service{[] { return std::int64_t{1'700'000'000'000}; }};
  std::unique_ptr<SshConnection> connection;
  LocalFileSource local;
  std::unique_ptr<SftpFileSource> host;
};

TEST(PartNameTest, StaysWithinTheLongestNameAndCutsBetweenCharacters) {
  const std::string latin(255, 'a');
  std::string accented;
  while (accented.size() < 254) accented += "\xc3\xa9"; // é, two bytes each
  for (const std::string& name : {std::string("data.bin"), latin, accented}) {
    const std::string part = partNameOf(name);
    EXPECT_LE(part.size(), 255u);
    EXPECT_TRUE(part.starts_with("." + name.substr(0, 8)));
    EXPECT_TRUE(part.ends_with(".vesk-part"));
    EXPECT_TRUE(g_utf8_validate(part.c_str(), -1, nullptr));
  }
  EXPECT_NE(partNameOf("data.bin"), partNameOf("data.bin"));
}

TEST_F(FileTransferTest, BothWaysByteForByteWithProgressAndOverAnOldFile) {
  const std::string content = randomBytes(50 * 1024 * 1024);
  std::ofstream(here.file("data.bin"), std::ios::binary) << content;
  std::ofstream(there.file("data.bin")) << "an older file of the same name";
  std::vector<std::uint64_t> progress;
  const FileEntry data = localEntry("data.bin");
  runUntilDone(transferFile(local, data, *host, there.path(), "data.bin",
                            [&](std::uint64_t done) { progress.push_back(done); }),
               std::chrono::seconds(120));
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), content.size());
  EXPECT_TRUE(fileText(there.file("data.bin")) == content);

  const FileEntry uploaded{.name = "data.bin", .path = there.file("data.bin")};
  runUntilDone(transferFile(*host, uploaded, local, back.path(), "data.bin", {}),
               std::chrono::seconds(120));
  EXPECT_TRUE(fileText(back.file("data.bin")) == content);
  for (const std::string& folder : {there.path(), back.path()}) {
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      EXPECT_EQ(file.path().filename(), "data.bin"); // no part file left
    }
  }
}

// A name from a listing is one entry of the folder it lands in, whatever a host sent.
TEST(FileTransferNamesTest, ANameThatLeadsOutOfTheFolderIsRefusedBeforeAnythingIsWritten) {
  testing::TempDir root;
  std::filesystem::create_directory(root.file("downloads"));
  std::ofstream(root.file("source.txt")) << "from the host";
  std::ofstream(root.file(".bashrc")) << "mine";
  LocalFileSource local;
  const FileEntry entry{.name = "source.txt", .path = root.file("source.txt")};
  const std::string names[] = {"../.bashrc", "a/../../.bashrc", "", ".", "..",
                               std::string("bashrc\0x", 8)};
  for (const std::string& name : names) {
    EXPECT_EQ(testing::failureMessageOf<FileOpFailure>(
                  transferFile(local, entry, local, root.file("downloads"), name, {})),
              "That file's name cannot be used in a folder.")
        << name;
  }
  EXPECT_EQ(fileText(root.file(".bashrc")), "mine");
  EXPECT_TRUE(std::filesystem::is_empty(root.file("downloads")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 3);
}

TEST_F(FileTransferTest, AFolderOfTheSameNameIsNeverReplaced) {
  std::ofstream(there.file("report")) << "the host's report";
  std::filesystem::create_directory(back.file("report"));
  const FileEntry report{.name = "report", .path = there.file("report")};
  EXPECT_TRUE(testing::failureOf<FileOpFailure>(
      transferFile(*host, report, local, back.path(), "report", {})));
  EXPECT_TRUE(std::filesystem::is_directory(back.file("report")));
  std::ofstream(here.file("report")) << "this device's report";
  std::filesystem::create_directory(there.file("kept"));
  const FileEntry mine{.name = "kept", .path = here.file("report")};
  EXPECT_TRUE(
      testing::failureOf<FileOpFailure>(transferFile(local, mine, *host, there.path(), "kept", {})));
  EXPECT_TRUE(std::filesystem::is_directory(there.file("kept")));
  // Neither left its part file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(back.path()), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(there.path()), {}), 2);
}

TEST_F(FileTransferTest, ACutConnectionLeavesNoFileUnderTheRealName) {
  std::ofstream(here.file("big.bin"), std::ios::binary) << randomBytes(64 * 1024 * 1024);
  std::ofstream(there.file("kept.bin")) << "the host's own copy";
  bool cut = false;
  const FileEntry big{.name = "kept.bin", .path = here.file("big.bin")};
  const std::optional<FileOpFailure> upload = testing::failureOf<FileOpFailure>(
      transferFile(local, big, *host, there.path(), "kept.bin", [&](std::uint64_t done) {
        if (cut || done < 4 * 1024 * 1024) return;
        cut = true;
        for (const int pid : server.sshd().sessionProcesses()) ::kill(pid, SIGKILL);
      }));
  ASSERT_TRUE(cut);
  ASSERT_TRUE(upload) << "the upload did not fail";
  EXPECT_FALSE(upload->message().empty());
  EXPECT_EQ(fileText(there.file("kept.bin")), "the host's own copy"); // not spoilt
}

TEST_F(FileTransferTest, ADownloadCutHalfwayLeavesNothingOnThisDevice) {
  std::ofstream(there.file("big.bin"), std::ios::binary) << randomBytes(64 * 1024 * 1024);
  bool cut = false;
  const FileEntry big{.name = "big.bin", .path = there.file("big.bin")};
  const std::optional<FileOpFailure> download = testing::failureOf<FileOpFailure>(
      transferFile(*host, big, local, back.path(), "big.bin", [&](std::uint64_t done) {
        if (cut || done < 4 * 1024 * 1024) return;
        cut = true;
        for (const int pid : server.sshd().sessionProcesses()) ::kill(pid, SIGKILL);
      }));
  ASSERT_TRUE(cut);
  ASSERT_TRUE(download) << "the download did not fail";
  EXPECT_TRUE(std::filesystem::is_empty(back.path())); // the part file went too
}

// A files session closed mid-upload asks the host to remove the part file as it goes.
TEST_F(FileTransferTest, AnUploadCancelledMidwayLeavesNothingOnTheHost) {
  std::ofstream(here.file("big.bin"), std::ios::binary) << randomBytes(64 * 1024 * 1024);
  bool started = false;
  auto scope = std::make_unique<TaskScope>();
  scope->spawn(transferFile(local, localEntry("big.bin"), *host, there.path(), "big.bin",
                            [&](std::uint64_t done) { started = done > 4 * 1024 * 1024; }));
  ASSERT_TRUE(testing::runLoopUntil([&] { return started; }));
  scope.reset(); // the tab closed meanwhile
  EXPECT_TRUE(testing::runLoopUntil([&] { return std::filesystem::is_empty(there.path()); }));
}

TEST_F(FileTransferTest, ADownloadCancelledMidwayLeavesNothingOnThisDevice) {
  std::ofstream(there.file("big.bin"), std::ios::binary) << randomBytes(64 * 1024 * 1024);
  const FileEntry big{.name = "big.bin", .path = there.file("big.bin")};
  bool started = false;
  auto scope = std::make_unique<TaskScope>();
  scope->spawn(transferFile(*host, big, local, back.path(), "big.bin",
                            [&](std::uint64_t done) { started = done > 4 * 1024 * 1024; }));
  ASSERT_TRUE(testing::runLoopUntil([&] { return started; }));
  scope.reset(); // the tab closed meanwhile
  EXPECT_TRUE(std::filesystem::is_empty(back.path()));
}

} // namespace
} // namespace vesk
