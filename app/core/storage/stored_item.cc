/*
 * Converts a stored record from and to JSON; both directions spell out the same seven keys, so
 * they have to change together.
 */
#include "app/core/storage/stored_item.h"

#include "common/json_text.h"

namespace vesk {

StoredItem StoredItem::fromJson(Json& object) {
  requireObject(object, "A stored item");
  StoredItem item;
  item.id = readRequiredText(object, "id");
  item.ciphertext = takeText(object, "ciphertext");
  item.rev = readInteger(object, "rev", 0);
  item.deleted = readFlag(object, "deleted", false);
  item.createdAt = readInteger(object, "created_at", 0);
  item.updatedAt = readInteger(object, "updated_at", 0);
  item.pendingPush = readFlag(object, "pending_push", false);
  return item;
}

void StoredItem::appendJson(std::string& out) const {
  out += "{\"id\":";
  // The two strings need escaping; the numbers and flags below can be appended as they are.
  appendJsonString(out, id);
  out += ",\"ciphertext\":";
  appendJsonString(out, ciphertext);
  out += ",\"rev\":" + std::to_string(rev);
  out += deleted ? ",\"deleted\":true" : ",\"deleted\":false";
  out += ",\"created_at\":" + std::to_string(createdAt);
  out += ",\"updated_at\":" + std::to_string(updatedAt);
  // The closing brace is part of this literal, so a further key has to go before it.
  out += pendingPush ? ",\"pending_push\":true}" : ",\"pending_push\":false}";
}

} // namespace vesk
