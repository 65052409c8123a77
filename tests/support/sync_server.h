#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace vesk::testing {

// The vesk-sync program of this build.
std::string syncServerBinary();

// The real vesk-sync, started for a test on a free loopback port with a database in a
// temporary folder; e-mail codes are written to a file the test reads.
class SyncServer {
public:
  struct Options {
    bool requireEmailVerification = false;
    bool requireHumanCheck = false;
    std::string smtpUrl; // codes go by mail through it instead of to the codes file
    int clientTimeoutSeconds = 0; // 0: the server's default
    int descriptorLimit = 0;      // 0: the test's own; otherwise set with prlimit
    bool tls = false;             // HTTPS with a self-signed certificate
  };
  SyncServer() : SyncServer(Options{}) {}
  explicit SyncServer(Options options);

  const std::string& url() const { return m_url; }
  std::string databasePath() const { return m_folder.file("sync.db"); }
  // What the server logged on its standard error so far.
  std::string log() const;
  // How many files and sockets the server has open, and how much memory it holds (KiB).
  int openDescriptors() const;
  long residentKiB() const;
  // The last code sent to email; empty when none was.
  std::string lastCodeFor(const std::string& email) const;
  // Stops the server, and starts it again on the same port and database.
  void stop();
  void start();

private:
  std::vector<std::string> commandLine(const std::string& listen) const;

  Options m_options;
  TempDir m_folder;
  std::unique_ptr<ChildProcess> m_process;
  std::string m_url;
};

} // namespace vesk::testing
