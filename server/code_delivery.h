#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vesk::sync {

// What the server e-mails when a code is asked for. When the address already has an account the
// message says so instead of carrying a code: the request is answered the same way in both cases,
// so that only the address's owner learns which it was.
struct CodeMail {
  std::string email;
  std::string code; // empty when the address already has an account
};

// Where the server sends its e-mail codes.
class CodeDelivery {
public:
  virtual ~CodeDelivery() = default;
  // Takes the message for sending; false when it cannot take more now.
  virtual bool send(const CodeMail& mail) = 0;
};

// For local use and tests: the message is written to standard output and, when a file is given,
// appended to it as a JSON line {"email", "code"} or {"email", "account_exists": true}.
std::unique_ptr<CodeDelivery> localDelivery(std::optional<std::string> file);

// Through an SMTP server ("smtp://host:port", no authentication, as a local relay takes it),
// from the given sender address. One thread sends, off the loop, from a queue of at most
// kMaxQueuedMails; an exchange that makes no progress for 30 seconds is given up. Failures are
// logged.
constexpr std::size_t kMaxQueuedMails = 100;
std::unique_ptr<CodeDelivery> smtpDelivery(std::string url, std::string sender);

} // namespace vesk::sync
