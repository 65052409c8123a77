#pragma once

#include "app/models/json_fields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// This device, as the server lists it among the account's sessions.
struct DeviceIdentity {
  std::string id;
  std::string name;
  Json toJson() const; // {"id", "name", "platform": "linux"}
};

// An item as the server holds it.
struct RemoteItem {
  std::string id;
  std::string ciphertext;
  std::int64_t rev = 0;
  bool deleted = false;
  std::int64_t createdAt = 0; // ms since the epoch
  std::int64_t updatedAt = 0;
  static RemoteItem fromJson(Json& object); // moves the ciphertext out of object
  bool operator==(const RemoteItem&) const = default;
};

// What a sync answers: every item changed since the asked revision, and the current revision.
struct SyncPage {
  std::int64_t revision = 0;
  std::vector<RemoteItem> items;
  static SyncPage fromJson(Json& object); // moves the ciphertexts out of object
};

// One signed-in device of the account.
struct ServerSession {
  std::string id;
  std::string deviceName;
  std::string platform;
  std::int64_t lastSeenAt = 0; // ms since the epoch
  bool current = false;        // this device's own session
  static ServerSession fromJson(const Json& object);
};

struct ServerCapabilities {
  bool emailVerificationRequired = false;
  bool captchaRequired = false;
  static ServerCapabilities fromJson(const Json& object);
};

// One item as a push sends it.
struct PushRecord {
  std::string id;
  std::string ciphertext;
  bool deleted = false;
  Json toJson() const;
};

} // namespace vesk
