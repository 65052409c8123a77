/*
 * Turns a request body into a JSON object and reads checked fields out of it. readBody stores an
 * ApiError in its result instead of throwing it, and get() throws it later, where the object is
 * asked for. The field readers take that object and throw a 400 themselves, each stricter one
 * building on optionalText.
 */
#include "server/request_fields.h"

#include <vector>

namespace vesk::sync {
namespace {

[[noreturn]] void invalid(const std::string& message) {
  throw ApiError{400, "invalid_request", message};
}

} // namespace

const Json& ParsedBody::get() const {
  if (error) throw *error;
  return object;
}

ParsedBody readBody(std::string_view body, const JsonLimits& limits) {
  if (body.empty()) return ParsedBody{.object = Json::object()};
  std::size_t values = 0;
  // A stack: the innermost object's count is at the back, so a nested object's keys don't count
  // towards its parent.
  std::vector<std::size_t> keys; // of each object being read
  // Thrown from inside the parser, which stops there.
  const auto count = [&](int depth, Json::parse_event_t event, Json&) {
    using Event = Json::parse_event_t;
    // Containers count as well as plain values: {"a":[1,2]} makes 4.
    if ((event == Event::object_start || event == Event::array_start || event == Event::value) &&
        ++values > limits.values) {
      throw ApiError{413, "too_large", "This request holds too many values."};
    }
    if (static_cast<std::size_t>(depth) > limits.depth) {
      throw ApiError{400, "invalid_request", "This request is nested too deeply."};
    }
    if (event == Event::object_start) keys.push_back(0);
    if (event == Event::object_end) keys.pop_back();
    if (event == Event::key && ++keys.back() > limits.keysPerObject) {
      throw ApiError{400, "invalid_request", "This request has too many fields."};
    }
    return true;
  };
  try {
    // With false, a syntax error gives a discarded value, not an exception, and ends at the last
    // return like a list or a bare number.
    Json value = Json::parse(body.begin(), body.end(), count, false);
    if (!value.is_discarded() && value.is_object()) return ParsedBody{.object = std::move(value)};
  } catch (const ApiError& error) {
    return ParsedBody{.error = error};
  }
  return ParsedBody{.error = ApiError{400, "invalid_request", "The request is not a JSON object."}};
}

std::string optionalText(const Json& body, const char* key, std::size_t maxLength) {
  const auto found = body.find(key);
  // A null counts as missing, so requiredText refuses it too.
  if (found == body.end() || found->is_null()) return {};
  if (!found->is_string()) invalid(std::string("The field \"") + key + "\" must be a text.");
  std::string text = found->get<std::string>();
  if (text.size() > maxLength) invalid(std::string("The field \"") + key + "\" is too long.");
  return text;
}

std::string requiredText(const Json& body, const char* key, std::size_t maxLength) {
  std::string text = optionalText(body, key, maxLength);
  if (text.empty()) invalid(std::string("The field \"") + key + "\" is missing.");
  return text;
}

const Json& requiredObject(const Json& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_object()) {
    invalid(std::string("The field \"") + key + "\" must be an object.");
  }
  return *found;
}

std::string requiredEmail(const Json& body) {
  std::string email = requiredText(body, "email", 254);
  const auto at = email.find('@');
  const bool shaped = at != std::string::npos && at > 0 &&
                      email.find('@', at + 1) == std::string::npos &&
                      email.find('.', at + 2) != std::string::npos && email.back() != '.';
  bool clean = true;
  // Unsigned, because UTF-8 bytes above 0x7f would be negative in a signed char and count as
  // control characters.
  for (unsigned char c : email) {
    if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';') clean = false;
  }
  if (!shaped || !clean) invalid("Enter a valid e-mail address.");
  return email;
}

} // namespace vesk::sync
