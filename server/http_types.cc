/*
 * Turns an error into a JSON reply with the same status, giving the wait, when there is one, in
 * both the body and a header.
 */
#include "server/http_types.h"

#include <nlohmann/json.hpp>

namespace vesk::sync {

Reply errorReply(const ApiError& error) {
  nlohmann::ordered_json details{{"code", error.code}, {"message", error.message}};
  if (error.retryAfter) details["retry_after"] = *error.retryAfter;
  // The code and message must be valid UTF-8, because dump() throws on anything else.
  Reply reply{.status = error.status,
              .body = nlohmann::ordered_json{{"error", std::move(details)}}.dump()};
  if (error.retryAfter)
    reply.headers.emplace_back("Retry-After", std::to_string(*error.retryAfter));
  return reply;
}

} // namespace vesk::sync
