#pragma once

#include "app/core/secret_text.h"
#include "app/core/wire_names.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// Stored and exchanged records keep their keys in the order they were written.
using Json = nlohmann::ordered_json;

// Readers for one key of a JSON object. A missing key or a null value gives the fallback; a
// value of the wrong JSON type raises FormatFailure, which makes the whole record unreadable.
std::string readText(const Json& object, const char* key, std::string fallback = {});
// readText that moves the text out of the object instead of copying it (for large texts).
std::string takeText(Json& object, const char* key);
// A text that must be there: FormatFailure when it is missing or null.
std::string readRequiredText(const Json& object, const char* key);
SecretText readSecret(const Json& object, const char* key);
SecretText readRequiredSecret(const Json& object, const char* key);
// Integers accept whole and real numbers; a real number is truncated towards zero.
std::int64_t readInteger(const Json& object, const char* key, std::int64_t fallback);
int readInt(const Json& object, const char* key, int fallback);
bool readFlag(const Json& object, const char* key, bool fallback);
std::optional<std::string> readOptionalText(const Json& object, const char* key);
std::optional<std::int64_t> readOptionalInteger(const Json& object, const char* key);
// A nested object, or nullptr when the key is missing or null.
const Json* readObject(const Json& object, const char* key);
// A list whose elements are each converted to their text form.
std::vector<std::string> readTextList(const Json& object, const char* key);
// An object whose keys and values are each converted to their text form, in stored order.
std::vector<std::pair<std::string, std::string>> readTextMap(const Json& object, const char* key);

// Reads an enumeration stored under key; a missing or unknown text gives the fallback.
template <typename E> E readEnum(const Json& object, const char* key) {
  const std::optional<std::string> text = readOptionalText(object, key);
  return fromWire<E>(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

// Writes an optional id (or other text) under key only when it is set.
void writeIfSet(Json& object, const char* key, const std::optional<std::string>& value);

// Raises FormatFailure unless value is a JSON object (a list).
void requireObject(const Json& value, const char* what);
void requireArray(const Json& value, const char* what);

// The text form of any JSON value: a text as it is, anything else as written in JSON.
std::string textForm(const Json& value);

} // namespace vesk
