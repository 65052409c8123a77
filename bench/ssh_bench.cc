// Our SSH client against OpenSSH's on the same loopback sshd: reading 256 MiB of command output
// through a shell channel against `ssh host cat file > /dev/null`, and connecting up to the
// first output of a shell against `ssh host true`. Prints the times and the ratios.
// Run with bench/with-sshd.sh ssh_bench.
#include "app/core/async/timer.h"
#include "app/core/ssh/ssh_service.h"
#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kRounds = 3;

// OpenSSH's client running command, its output thrown away; seconds taken.
double openSsh(const LoopbackSsh& setup, const std::string& command) {
  const std::string line = "ssh -p " + std::to_string(setup.port) + " " + setup.openSshOptions() +
                           " " + setup.user + "@127.0.0.1 '" + command + "' >/dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "ssh_bench: ssh failed\n");
  return secondsSince(start);
}

Task<ChannelEnd> endOf(TerminalChannel& channel) { co_return co_await channel.done(); }

// Resumes once the channel has given its first output.
Task<void> firstOutput(TerminalChannel& channel) {
  bool seen = false;
  channel.listen([&seen](std::string_view) { seen = true; }, [] {});
  while (!seen) co_await sleepFor(std::chrono::milliseconds(1));
}

Task<void> run(LoopbackSsh setup) {
  SshService service(wallClockMs);
  std::vector<double> ourRead;
  std::vector<double> theirRead;
  std::vector<double> ourConnect;
  std::vector<double> theirConnect;
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point start = Clock::now();
    auto connection = co_await service.connect(setup.request());
    auto shell = co_await connection->shell(80, 24, {});
    co_await firstOutput(*shell);
    ourConnect.push_back(secondsSince(start));
    theirConnect.push_back(openSsh(setup, "true"));

    std::size_t received = 0;
    auto command = co_await connection->exec("cat " + setup.dataPath);
    command->listen([&received](std::string_view bytes) { received += bytes.size(); }, [] {});
    start = Clock::now();
    co_await endOf(*command);
    ourRead.push_back(secondsSince(start));
    if (received != 268435456u) std::fprintf(stderr, "ssh_bench: read %zu bytes\n", received);
    theirRead.push_back(openSsh(setup, "cat " + setup.dataPath));
  }
  const double mib = 256.0;
  std::printf("reading 256 MiB of command output (median of %d):\n", kRounds);
  std::printf("  ours %.0f MiB/s, OpenSSH %.0f MiB/s: throughput ratio %.2f (goal at least 0.8)\n",
              mib / median(ourRead), mib / median(theirRead), median(theirRead) / median(ourRead));
  std::printf("connecting up to the shell's first output, against ssh host true:\n");
  std::printf("  ours %.0f ms, OpenSSH %.0f ms: time ratio %.2f (goal at most 1.5)\n",
              median(ourConnect) * 1000, median(theirConnect) * 1000,
              median(ourConnect) / median(theirConnect));
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "Usage: ssh_bench PORT USER KEY_FILE DATA_FILE\n");
    return 2;
  }
  const LoopbackSsh setup = LoopbackSsh::fromArguments(argv);
  runOnLoop("ssh_bench", [setup] { return run(setup); });
  return 0;
}
