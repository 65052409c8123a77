#pragma once

#include "app/core/object_ptr.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vesk::testing {

// Fails the calling test, naming the Debian package, unless program is on the PATH.
void requireProgram(const std::string& program, const std::string& package);

struct ChildOptions {
  std::map<std::string, std::string> environment; // set on top of this process's environment
  std::string standardInput;                       // written, then the pipe is closed
  bool captureOutput = false;                      // standard output readable by readLine()
  bool silenceErrors = false;                      // standard error thrown away
};

// A program started for a test; terminated (and reaped) when the object goes.
class ChildProcess {
public:
  ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The next line of standard output (without the line feed); empty at the end.
  std::string readLine();
  void terminate();
  // Lets the program run on after this object goes.
  void detach();
  // The process id; 0 once it has ended.
  int pid() const;

private:
  ObjectPtr<GSubprocess> m_process;
  ObjectPtr<GDataInputStream> m_output;
};

// Waits until condition holds, checking every 20 ms; answers whether it did in time.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace vesk::testing
