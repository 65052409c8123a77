#include "app/core/uuid.h"

#include <glib.h>

namespace vesk {

std::string newUuid() {
  char* uuid = g_uuid_string_random();
  std::string text = uuid;
  g_free(uuid);
  return text;
}

} // namespace vesk
