/*
 * Wraps a string as GBytes without copying its characters. The string is moved to the heap first,
 * because a short string's characters can lie inside the string object itself and must keep their
 * address until the last reference goes.
 */
#include "app/core/owned_bytes.h"

namespace vesk {

std::shared_ptr<GBytes> ownedBytes(std::string text) {
  auto* heap = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(
      heap->data(), heap->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
      heap);
  return std::shared_ptr<GBytes>(bytes, g_bytes_unref);
}

} // namespace vesk
