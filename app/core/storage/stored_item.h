#pragma once

#include "app/models/json_fields.h"

#include <cstdint>
#include <string>

namespace vesk {

// The device's copy of one vault item, its payload sealed.
struct StoredItem {
  std::string id;
  std::string ciphertext; // empty for a tombstone that never had content on this device
  std::int64_t rev = 0;
  bool deleted = false;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  bool pendingPush = false;

  // Raises FormatFailure when "id" is missing or any value has the wrong type.
  static StoredItem fromJson(Json& object); // moves the ciphertext out of object
  // All seven keys, in order.
  // Appends the record as compact JSON, keys in stored order. Written by hand: the vault
  // cache holds megabytes of base64, which a general serialiser checks byte by byte.
  void appendJson(std::string& out) const;
  bool operator==(const StoredItem&) const = default;
};

} // namespace vesk
