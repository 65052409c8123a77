#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::sync {

// A request as the service sees it, whatever carried it.
struct Request {
  std::string method;
  std::string path; // without the query
  std::map<std::string, std::string> query;
  std::string authorization;
  std::string body;
  std::string remoteAddress;
};

struct Reply {
  unsigned status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is written a piece at a time instead, as the client takes it: each call
  // appends the next piece and says whether more follow.
  std::function<bool(std::string& piece)> stream;
};

// An answer with an error: {"error": {"code", "message", "retry_after"}}. The message is a
// sentence a person can act on.
struct ApiError {
  unsigned status;
  std::string code;
  std::string message;
  std::optional<std::int64_t> retryAfter = std::nullopt;
};

// The answer that carries an error, with "Retry-After" when it has a wait.
Reply errorReply(const ApiError& error);

} // namespace vesk::sync
