#pragma once

#include "server/http_types.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vesk::sync {

using Json = nlohmann::ordered_json;

// How much JSON a request body may hold. The keys of one object are few, so that reading stays
// linear in the body's size (an ordered object looks each new key up among the ones before).
struct JsonLimits {
  std::size_t depth;
  std::size_t keysPerObject;
  std::size_t values; // objects, lists and plain values together
};

// A request body read as a JSON object, or the ApiError that says why it is not one.
struct ParsedBody {
  Json object;
  std::optional<ApiError> error;

  // The object; throws the error.
  const Json& get() const;
};

// Reads a body (empty counts as {}) within the limits; safe on any thread.
ParsedBody readBody(std::string_view body, const JsonLimits& limits);
// A text field that must be there, not empty and at most maxLength bytes; ApiError 400.
std::string requiredText(const Json& body, const char* key, std::size_t maxLength);
// A text field that may be missing (empty then); ApiError 400 when it is another type.
std::string optionalText(const Json& body, const char* key, std::size_t maxLength);
const Json& requiredObject(const Json& body, const char* key);
// An e-mail address as the server accepts it: one "@", a dot in the domain, no blanks,
// control characters or angle brackets; ApiError 400 otherwise.
std::string requiredEmail(const Json& body);

} // namespace vesk::sync
