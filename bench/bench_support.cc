/*
 * Gives the benchmarks their clocks, memory readings, stall timer and test peers. BenchDevice
 * starts a sync server and registers an account on it through runOnLoop, which drives a coroutine
 * on the default main loop; LoopbackSsh describes an already running sshd for both clients under
 * comparison.
 */
#include "bench/bench_support.h"

#include "app/core/async/task_scope.h"
#include "app/core/failure.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vesk::bench {
namespace {

// vesk-sync from the folder this program is in, on a free loopback port with a database in
// folder; gives its URL.
std::string startSyncServer(const std::string& folder, GSubprocess*& process) {
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  gchar* binaries = g_path_get_dirname(self);
  const std::string server = std::string(binaries) + "/vesk-sync";
  g_free(binaries);
  g_free(self);
  const std::string database = folder + "/sync.db";
  // Port 0 lets the system pick a free port, so the address is known only from what the server
  // prints.
  process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, server.c_str(), "--listen",
                             "127.0.0.1:0", "--database", database.c_str(), nullptr);
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
  std::string url;
  // Blocks until the server announces its address; if its output ends first, the URL stays empty.
  while (char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
    const std::string text = line;
    g_free(line);
    if (text.starts_with("vesk-sync listening on ")) {
      url = text.substr(std::string("vesk-sync listening on ").size());
      break;
    }
  }
  g_object_unref(out);
  return url;
}

} // namespace

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy to sort, which must not be empty. Seven values give index 3, the middle one; an
// even count gives the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::int64_t wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

StallWatch::StallWatch()
    : m_last(Clock::now()), m_source(g_timeout_add(5, &StallWatch::tick, this)) {}

// The timer holds a pointer to this object, so it has to stop before the object goes.
StallWatch::~StallWatch() { g_source_remove(m_source); }

// Measures the whole gap between ticks, so an idle loop reads about 5 ms, not 0. A stall is
// counted only when the next tick runs.
int StallWatch::tick(void* data) {
  auto* self = static_cast<StallWatch*>(data);
  self->m_longest = std::max(self->m_longest, secondsSince(self->m_last));
  self->m_last = Clock::now();
  return G_SOURCE_CONTINUE;
}

void runOnLoop(const char* program, std::function<Task<void>()> work) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Captures nothing and takes everything as parameters, which are kept in the coroutine's frame;
  // inner, with its own captures, thus lives until the work ends.
  auto guarded = [](const char* name, std::function<Task<void>()> inner,
                    GMainLoop* running) -> Task<void> {
    try {
      co_await inner();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "%s: %s\n", name, userMessage(failure).c_str());
    }
    // Reached after success and after a caught failure alike; without it g_main_loop_run would not
    // return. Callers are not told of the failure.
    g_main_loop_quit(running);
  };
  TaskScope scope;
  scope.spawn(guarded(program, std::move(work), loop));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Reads argv[1] to argv[4], so the caller must have checked that argc is at least 5.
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
  // Stores nothing, so no host key is remembered from one connection to the next.
  connect.pinHostKey = [](KnownHostPayload) -> Task<void> { co_return; };
  return connect;
}

// BatchMode keeps OpenSSH from waiting for typed input. The port is left to the caller, as ssh
// takes -p but sftp takes -P.
std::string LoopbackSsh::openSshOptions() const {
  return "-q -i " + keyPath +
         " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes";
}

// The time covers the shell, process start, connection and login as well as the command. The
// command is placed in single quotes and must not contain one.
double LoopbackSsh::openSshSftp(const std::string& command) const {
  const std::string line = "echo '" + command + "' | sftp -P " + std::to_string(port) + " " +
                           openSshOptions() + " -b - " + user + "@127.0.0.1 >/dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "sftp failed: %s\n", command.c_str());
  return secondsSince(start);
}

long statusKiB(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The colon check demands the full field name: "Vm" does not match "VmRSS:". For "VmRSS: 5120
    // kB", stol skips the blanks and stops at the unit, giving 5120.
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return 0;
}

void forgetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  // Linux takes a 5 here as the request to reset the peak resident size.
  clear << "5";
}

// The order matters: the server's database goes in the folder, and the vault needs the server's
// URL.
BenchDevice::BenchDevice(const char* program) {
  gchar* folder = g_dir_make_tmp("vesk-bench-XXXXXX", nullptr);
  m_folder = folder;
  g_free(folder);
  const std::string url = startSyncServer(m_folder, m_server);
  m_vault = std::make_unique<VaultRepository>(
      VaultRepository::Environment{.dataDirectory = m_folder + "/device",
                                   .defaultServerUrl = url,
                                   .now = wallClockMs,
                                   .deviceName = "bench"});
  runOnLoop(program, [this]() -> Task<void> {
    co_await m_vault->bootstrap();
    co_await m_vault->registerAccount("bench@example.com", SecretText("a bench password"), "");
  });
}

// The vault goes while its server still runs, and the server is waited for before its database
// folder is removed.
BenchDevice::~BenchDevice() {
  m_vault.reset();
  g_subprocess_send_signal(m_server, SIGTERM);
  g_subprocess_wait(m_server, nullptr, nullptr);
  g_object_unref(m_server);
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

} // namespace vesk::bench
