#include "tests/support/test_environment.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// Memory that system libraries keep for the life of the process (caches, type registrations,
// per-display state) and never free at exit; only libraries, never our own code.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libatk-1.0.so\n"
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libsoup-3.0.so\n"
         "leak:libsecret-1.so\n"
         "leak:libgnutls.so\n"
         "leak:libp11-kit.so\n"
         "leak:libX11.so\n"
         "leak:libdbus-1.so\n"
         // The dynamic loader's and glibmm's own records, held only in thread-local storage (seen
         // when a program's leak check leaves that storage out, as those that load WebKitGTK or
         // TLS as modules must)
         "leak:_dlerror_run\n"
         "leak:add_to_global_resize\n"
         "leak:_dl_resize_dtv\n"
         "leak:_dl_map_object_deps\n"
         "leak:libglibmm-2.4.so\n";
}

namespace vesk::testing {

namespace {

std::string& homeForThisProcess() {
  static std::string home;
  return home;
}

void removeHome() {
  std::error_code ignored;
  std::filesystem::remove_all(homeForThisProcess(), ignored);
}

} // namespace

void prepareTestProcess() {
  // The app's files go to a home of this process's own, never the user's.
  char pattern[] = "/tmp/vesk-test-home-XXXXXX";
  if (mkdtemp(pattern)) {
    homeForThisProcess() = pattern;
    std::atexit(removeHome);
    // Shells the tests start read this home's (empty) profile, never the user's.
    setenv("HOME", homeForThisProcess().c_str(), 1);
    setenv("XDG_DATA_HOME", (homeForThisProcess() + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (homeForThisProcess() + "/config").c_str(), 1);
  }
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
}

} // namespace vesk::testing
