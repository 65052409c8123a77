// Our SSH client against OpenSSH's on the same loopback sshd: reading 256 MiB of command output
// through a shell channel against `ssh host cat file > /dev/null`, and connecting up to the
// first output of a shell against `ssh host true`. Prints the times and the ratios.
// Run with bench/with-sshd.sh ssh_bench.
#include "app/core/async/task_scope.h"
#include "app/core/async/timer.h"
#include "app/core/failure.h"
#include "app/core/ssh/ssh_service.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;

struct Setup {
  int port;
  std::string user;
  std::string keyPath;
  std::string dataPath;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string contentsOf(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// OpenSSH's client running command, its output thrown away; seconds taken.
double openSsh(const Setup& setup, const std::string& command) {
  const std::string line = "ssh -q -p " + std::to_string(setup.port) + " -i " + setup.keyPath +
                           " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                           "-o BatchMode=yes " + setup.user + "@127.0.0.1 '" + command +
                           "' >/dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "ssh_bench: ssh failed\n");
  return secondsSince(start);
}

SshConnectRequest requestFor(const Setup& setup) {
  SshConnectRequest request{.host = "127.0.0.1", .port = setup.port};
  request.credentials.username = setup.user;
  request.credentials.privateKey = SecretText(contentsOf(setup.keyPath));
  request.askHostKey = [](HostKeyPrompt) -> Task<bool> { co_return true; };
  request.pinHostKey = [](KnownHostPayload) -> Task<void> { co_return; };
  return request;
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Task<ChannelEnd> endOf(TerminalChannel& channel) { co_return co_await channel.done(); }

// Resumes once the channel has given its first output.
Task<void> firstOutput(TerminalChannel& channel) {
  bool seen = false;
  channel.listen([&seen](std::string_view) { seen = true; }, [] {});
  while (!seen) co_await sleepFor(std::chrono::milliseconds(1));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Task<void> run(Setup setup, GMainLoop* loop) {
  try {
    SshService service(nowMs);
    std::vector<double> ourRead;
    std::vector<double> theirRead;
    std::vector<double> ourConnect;
    std::vector<double> theirConnect;
    for (int round = 0; round < kRounds; ++round) {
      Clock::time_point start = Clock::now();
      auto connection = co_await service.connect(requestFor(setup));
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
                mib / median(ourRead), mib / median(theirRead),
                median(theirRead) / median(ourRead));
    std::printf("connecting up to the shell's first output, against ssh host true:\n");
    std::printf("  ours %.0f ms, OpenSSH %.0f ms: time ratio %.2f (goal at most 1.5)\n",
                median(ourConnect) * 1000, median(theirConnect) * 1000,
                median(ourConnect) / median(theirConnect));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "ssh_bench: %s\n", userMessage(failure).c_str());
  }
  g_main_loop_quit(loop);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "Usage: ssh_bench PORT USER KEY_FILE DATA_FILE\n");
    return 2;
  }
  Setup setup{.port = std::stoi(argv[1]), .user = argv[2], .keyPath = argv[3], .dataPath = argv[4]};
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  TaskScope scope;
  scope.spawn(run(setup, loop));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
