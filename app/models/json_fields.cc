/*
 * Reads typed values out of JSON objects under one rule for absence and one for wrong types. The
 * readers that take a key look it up through present, which treats missing and null alike, and
 * check the type before converting. The optional and required readers, and readInt, build on the
 * plain ones and add their own check. List and map elements go through textForm instead, so their
 * type raises no failure.
 */
#include "app/models/json_fields.h"

#include "app/core/failure.h"

#include <cmath>
#include <limits>

namespace vesk {
namespace {

// The first text of each FormatFailure raised here; the second names the key or value concerned.
constexpr char kUnreadable[] = "That value is not in a format Vesk can read.";

// [[noreturn]] lets callers go on as if the type were right, and lets readInteger end in this call
// without a return.
[[noreturn]] void wrongType(const char* key, const char* expected) {
  throw FormatFailure(kUnreadable, std::string("\"") + key + "\" is not " + expected + ".");
}

// The value under key, or nullptr when it is missing or null.
const Json* present(const Json& object, const char* key) {
  // On a value that is not an object, find gives end(), so the key just looks missing;
  // requireObject is what reports such a value.
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  // Points into the object, so it holds only as long as the object lives and is not changed.
  return &*found;
}

[[noreturn]] void missing(const char* key) {
  throw FormatFailure(kUnreadable, std::string("\"") + key + "\" is missing.");
}

} // namespace

void requireObject(const Json& value, const char* what) {
  if (!value.is_object()) {
    throw FormatFailure(kUnreadable, std::string(what) + " is not a JSON object.");
  }
}

std::string readText(const Json& object, const char* key, std::string fallback) {
  const Json* value = present(object, key);
  if (!value) return fallback;
  if (!value->is_string()) wrongType(key, "a text");
  return value->get<std::string>();
}

std::string takeText(Json& object, const char* key) {
  const Json* value = present(object, key);
  if (!value) return {};
  if (!value->is_string()) wrongType(key, "a text");
  // The lookup cannot insert, as the key was found above. The key stays behind with a moved-from
  // string, so its text should be taken only once.
  return std::move(object[key].get_ref<std::string&>());
}

void requireArray(const Json& value, const char* what) {
  if (!value.is_array()) {
    throw FormatFailure(kUnreadable, std::string(what) + " is not a JSON list.");
  }
}

std::string readRequiredText(const Json& object, const char* key) {
  // Only missing and null are refused; an empty text passes.
  if (!present(object, key)) missing(key);
  return readText(object, key);
}

SecretText readRequiredSecret(const Json& object, const char* key) {
  if (!present(object, key)) missing(key);
  return readSecret(object, key);
}

SecretText readSecret(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (!value) return {};
  if (!value->is_string()) wrongType(key, "a text");
  // get_ref gives the stored string itself, which avoids a temporary std::string holding the
  // secret.
  return SecretText(value->get_ref<const std::string&>());
}

std::int64_t readInteger(const Json& object, const char* key, std::int64_t fallback) {
  const Json* value = present(object, key);
  if (!value) return fallback;
  // The library counts unsigned numbers as integers too, so they are excluded here and get their
  // own range check below.
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    return value->get<std::int64_t>();
  }
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    // Numbers above 2^63 - 1 would turn negative in the cast.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      wrongType(key, "an integer in range");
    }
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_float()) {
    // Truncating first means the range test sees the very value that is cast: 3.9 gives 3 and -3.9
    // gives -3. The test is needed because casting a double outside the int64 range is undefined;
    // -2^63 itself fits and is accepted.
    const double truncated = std::trunc(value->get<double>());
    // 2^63 is the first double past the int64 range.
    if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 ||
        truncated < -9223372036854775808.0) {
      wrongType(key, "an integer in range");
    }
    return static_cast<std::int64_t>(truncated);
  }
  wrongType(key, "a number");
}

// Checks before narrowing, so 5000000000 raises FormatFailure instead of becoming another number.
// Only the range of int is enforced here.
int readInt(const Json& object, const char* key, int fallback) {
  const std::int64_t number = readInteger(object, key, fallback);
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
    wrongType(key, "an integer in range");
  }
  return static_cast<int>(number);
}

bool readFlag(const Json& object, const char* key, bool fallback) {
  const Json* value = present(object, key);
  if (!value) return fallback;
  if (!value->is_boolean()) wrongType(key, "true or false");
  return value->get<bool>();
}

// A stored empty text comes back as a set but empty value, distinct from a missing one.
std::optional<std::string> readOptionalText(const Json& object, const char* key) {
  if (!present(object, key)) return std::nullopt;
  return readText(object, key);
}

std::optional<std::int64_t> readOptionalInteger(const Json& object, const char* key) {
  if (!present(object, key)) return std::nullopt;
  // The 0 is never returned as a fallback, since the value is known to be present.
  return readInteger(object, key, 0);
}

const Json* readObject(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (value && !value->is_object()) wrongType(key, "an object");
  return value;
}

std::vector<std::string> readTextList(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (!value) return {};
  if (!value->is_array()) wrongType(key, "a list");
  std::vector<std::string> texts;
  texts.reserve(value->size());
  // [1, "a", null] becomes "1", "a" and "null": a null inside a list is kept, unlike a null under
  // a key.
  for (const Json& element : *value) texts.push_back(textForm(element));
  return texts;
}

std::vector<std::pair<std::string, std::string>> readTextMap(const Json& object,
                                                             const char* key) {
  const Json* value = readObject(object, key);
  if (!value) return {};
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(value->size());
  for (const auto& [name, element] : value->items()) entries.emplace_back(name, textForm(element));
  return entries;
}

// A value that is set but empty is still written.
void writeIfSet(Json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

std::string textForm(const Json& value) {
  // dump() would put quotes around a text and escape it, so texts are taken directly.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace vesk
