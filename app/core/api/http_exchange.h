#pragma once

#include "app/core/async/task.h"

#include <libsoup/soup.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace vesk {

// The most an answer may hold unless its request says otherwise: far more than any answer but a
// sync's, which lists a whole vault.
constexpr std::size_t kMostAnswerBytes = 4 * 1024 * 1024;

struct HttpRequest {
  const char* method = "GET"; // GET, POST or DELETE
  std::string url;
  std::optional<std::string> bearer; // the access token of a signed request
  std::optional<std::string> body;   // compact JSON
  // An answer's body may hold this much; none: any size.
  std::optional<std::size_t> mostAnswerBytes = kMostAnswerBytes;
};

struct HttpAnswer {
  unsigned status = 0;
  std::string body; // as UTF-8, whatever character set the answer declared
};

// A request that got no answer: the network, the HTTP client or the TLS handshake failed.
class HttpExchangeError : public std::runtime_error {
public:
  HttpExchangeError(std::string message, bool tls)
      : std::runtime_error(std::move(message)), m_tls(tls) {}
  bool tls() const noexcept { return m_tls; }

private:
  bool m_tls;
};

// An answer longer than its request allows: reading stopped there.
class AnswerTooLarge : public std::runtime_error {
public:
  AnswerTooLarge() : std::runtime_error("The answer was longer than the request allows.") {}
};

// Sends one JSON request ("Accept" and, with a body, "Content-Type" set to application/json)
// and reads the whole answer. Error statuses are answers, not failures. Raises
// HttpExchangeError when no answer came, AnswerTooLarge when it holds more than the request
// allows; cancelling the awaiting task cancels the request.
Task<HttpAnswer> exchange(SoupSession* session, HttpRequest request);

} // namespace vesk
