#include "bench/bench_support.h"

#include "app/core/async/task_scope.h"
#include "app/core/failure.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vesk::bench {

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::int64_t wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void runOnLoop(const char* program, std::function<Task<void>()> work) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto guarded = [](const char* name, std::function<Task<void>()> inner,
                    GMainLoop* running) -> Task<void> {
    try {
      co_await inner();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "%s: %s\n", name, userMessage(failure).c_str());
    }
    g_main_loop_quit(running);
  };
  TaskScope scope;
  scope.spawn(guarded(program, std::move(work), loop));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

LoopbackSsh LoopbackSsh::fromArguments(char** argv) {
  return LoopbackSsh{
      .port = std::stoi(argv[1]), .user = argv[2], .keyPath = argv[3], .dataPath = argv[4]};
}

SshConnectRequest LoopbackSsh::request() const {
  std::ifstream file(keyPath);
  std::stringstream key;
  key << file.rdbuf();
  SshConnectRequest connect{.host = "127.0.0.1", .port = port};
  connect.credentials.username = user;
  connect.credentials.privateKey = SecretText(key.str());
  connect.askHostKey = [](HostKeyPrompt) -> Task<bool> { co_return true; };
  connect.pinHostKey = [](KnownHostPayload) -> Task<void> { co_return; };
  return connect;
}

std::string LoopbackSsh::openSshOptions() const {
  return "-q -i " + keyPath +
         " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes";
}

double LoopbackSsh::openSshSftp(const std::string& command) const {
  const std::string line = "echo '" + command + "' | sftp -P " + std::to_string(port) + " " +
                           openSshOptions() + " -b - " + user + "@127.0.0.1 >/dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "sftp failed: %s\n", command.c_str());
  return secondsSince(start);
}

} // namespace vesk::bench
