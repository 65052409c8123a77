#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::sync {

class OptionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8470;      // 0 picks a free port
  std::string database; // empty: under the XDG data directory
  std::optional<std::string> tlsCertificate;
  std::optional<std::string> tlsKey;
  bool requireEmailVerification = false;
  bool requireHumanCheck = false;
  std::optional<std::string> smtpUrl; // without it, codes go to standard output
  std::string mailFrom = "vesk-sync@localhost";
  std::optional<std::string> codesFile;
  // How long a client may keep a connection idle, take to send a request's head, or pause
  // within a body or while taking an answer; past it, a body must keep kMinBodyRate on average.
  int clientTimeoutSeconds = 20;
  int accountStorageMiB = 256; // the most ciphertext one account may keep

  bool help = false;
};

// Reads the command line (without the program name); OptionError says what is wrong.
ServerOptions parseOptions(const std::vector<std::string>& arguments);
std::string usage();
// The database path: the option's, or "vesk-sync/vesk-sync.db" under the XDG data directory.
std::string databasePath(const ServerOptions& options);

} // namespace vesk::sync
