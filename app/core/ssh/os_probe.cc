/*
 * Finds out what a host runs by sending up to two commands over SSH and parsing what they print.
 * answerTo turns exceptions into an empty answer, so a failed first command still leaves the
 * second its turn, and probeOs stops at the first answer that gives an id.
 */
#include "app/core/ssh/os_probe.h"

#include "app/core/async/with_timeout.h"
#include "app/core/ssh/command_output.h"

namespace vesk {
namespace {

Task<std::string> run(SshConnection& connection, std::string command) {
  std::unique_ptr<SshShellChannel> channel = co_await connection.exec(std::move(command));
  co_return co_await outputOf(*channel);
}

// What the command printed within limit; empty after a failure or at the limit.
Task<std::string> answerTo(SshConnection& connection, std::string command,
                           std::chrono::milliseconds limit) {
  try {
    co_return co_await withTimeout(run(connection, std::move(command)), limit);
  } catch (const std::exception&) {
    co_return std::string();
  }
}

} // namespace

Task<std::optional<HostOs>> probeOs(SshConnection& connection, std::chrono::milliseconds limit) {
  // The limit counts per command, so both can take about 30 seconds by default.
  for (const char* command :
       {"cat /etc/os-release 2>/dev/null || uname -sr 2>/dev/null || true", "cmd /c ver"}) {
    const std::string answer = co_await answerTo(connection, command, limit);
    if (HostOs os = HostOs::parse(answer); !os.id.empty()) co_return os;
  }
  co_return std::nullopt;
}

} // namespace vesk
