/*
 * Lowers UTF-8 text through GLib, copying the result so GLib's allocation can be freed.
 */
#include "app/core/lower_case.h"

#include <glib.h>

namespace vesk {

std::string lowerCase(const std::string& text) {
  gchar* lower = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string result = lower;
  g_free(lower);
  return result;
}

} // namespace vesk
