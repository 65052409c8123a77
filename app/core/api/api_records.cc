#include "app/core/api/api_records.h"

namespace vesk {

Json DeviceIdentity::toJson() const {
  return Json{{"id", id}, {"name", name}, {"platform", "linux"}};
}

RemoteItem RemoteItem::fromJson(Json& object) {
  requireObject(object, "A server item");
  return RemoteItem{.id = readRequiredText(object, "id"),
                    .ciphertext = takeText(object, "ciphertext"),
                    .rev = readInteger(object, "rev", 0),
                    .deleted = readFlag(object, "deleted", false),
                    .createdAt = readInteger(object, "created_at", 0),
                    .updatedAt = readInteger(object, "updated_at", 0)};
}

SyncPage SyncPage::fromJson(Json& object) {
  requireObject(object, "The sync answer");
  SyncPage page{.revision = readInteger(object, "revision", 0)};
  const auto items = object.find("items");
  if (items != object.end() && !items->is_null()) {
    requireArray(*items, "\"items\"");
    page.items.reserve(items->size());
    for (Json& item : *items) page.items.push_back(RemoteItem::fromJson(item));
  }
  return page;
}

ServerSession ServerSession::fromJson(const Json& object) {
  requireObject(object, "A session");
  return ServerSession{.id = readRequiredText(object, "id"),
                       .deviceName = readText(object, "device_name", "Unnamed device"),
                       .platform = readText(object, "platform", "unknown"),
                       .lastSeenAt = readInteger(object, "last_seen_at", 0),
                       .current = readFlag(object, "current", false)};
}

ServerCapabilities ServerCapabilities::fromJson(const Json& object) {
  requireObject(object, "The health answer");
  return ServerCapabilities{
      .emailVerificationRequired = readFlag(object, "email_verification_required", false),
      .captchaRequired = readFlag(object, "captcha_required", false)};
}

Json PushRecord::toJson() const {
  return Json{{"id", id}, {"ciphertext", ciphertext}, {"deleted", deleted}};
}

} // namespace vesk
