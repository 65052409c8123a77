/*
 * Finds the user's home folder and name from environment variables, taking the first that is set.
 */
#include "app/core/home_folder.h"

#include <glib.h>

namespace vesk {
namespace {

std::optional<std::string> firstSet(std::initializer_list<const char*> variables) {
  for (const char* variable : variables) {
    const char* value = g_getenv(variable);
    // An empty variable counts as unset, so the next one is tried.
    if (value && *value) return std::string(value);
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> homeFolder() { return firstSet({"HOME", "USERPROFILE"}); }

std::string localUserName() { return firstSet({"USER", "USERNAME"}).value_or(g_get_user_name()); }

} // namespace vesk
