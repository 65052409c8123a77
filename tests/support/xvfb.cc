#include "tests/support/xvfb.h"

#include "tests/support/child_process.h"

#include <cstdlib>
#include <stdexcept>

namespace vesk::testing {

void ensureDisplay() {
  const char* existing = std::getenv("DISPLAY");
  if (existing && *existing) return;
  requireProgram("Xvfb", "xvfb");
  ChildProcess server({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x900x24", "-nolisten",
                       "tcp", "-terminate"},
                      ChildOptions{.captureOutput = true, .silenceErrors = true});
  const std::string number = server.readLine();
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  server.detach();
  setenv("DISPLAY", (":" + number).c_str(), 1);
}

} // namespace vesk::testing
