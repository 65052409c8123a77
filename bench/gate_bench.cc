// How long a person waits for the app: from starting the process to the first frame of the
// gate, on a device without an account and on one whose vault holds 10,000 items (locked),
// against a bare GTK window with one label started the same way. Needs a display: run with
//   xvfb-run -a bench/with-sync-server.sh gate_bench
#include "app/core/async/task_scope.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/vault/vault_repository.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 10'000;
constexpr int kRuns = 11; // start-up times vary by a fifth from run to run
constexpr char kApplicationId[] = "dev.vesk.Vesk";

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Starts program with the environment changes given and answers the milliseconds until a line
// of its standard output (where GLib writes debug lines) holds marker; the program is then
// ended.
double timeToLine(const std::string& program, const std::vector<std::string>& environment,
                  const std::string& marker) {
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  gchar** envp = g_get_environ();
  for (const std::string& entry : environment) {
    const auto equals = entry.find('=');
    envp = g_environ_setenv(envp, entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(),
                            TRUE);
  }
  GPid pid = 0;
  gint outputFd = -1;
  const Clock::time_point start = Clock::now();
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                nullptr, &pid, nullptr, &outputFd, nullptr, &error)) {
    std::fprintf(stderr, "could not start %s: %s\n", program.c_str(), error->message);
    std::exit(1);
  }
  g_strfreev(envp);
  FILE* output = fdopen(outputFd, "r");
  char line[4096];
  double elapsed = -1;
  while (std::fgets(line, sizeof line, output)) {
    if (std::string(line).find(marker) != std::string::npos) {
      elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  std::fclose(output);
  g_spawn_close_pid(pid);
  if (elapsed < 0) {
    std::fprintf(stderr, "%s never printed \"%s\"\n", program.c_str(), marker.c_str());
    std::exit(1);
  }
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A device of the account with kItems snippets in its cache, locked (the repository is gone).
Task<void> fillDevice(std::string url, std::string folder, GMainLoop* loop) {
  VaultRepository device(VaultRepository::Environment{
      .dataDirectory = folder, .defaultServerUrl = url, .now = nowMs, .deviceName = "bench"});
  co_await device.bootstrap();
  co_await device.registerAccount("bench-gate@example.com", SecretText("bench master password"),
                                  "");
  Json items = Json::array();
  for (int i = 0; i < kItems; ++i) {
    const SnippetPayload snippet{.name = "snippet " + std::to_string(i),
                                 .command = std::string(1000, 'x')};
    items.push_back(Json{{"id", "item-" + std::to_string(i)}, {"payload", payloadToJson(snippet)}});
  }
  Json content{{"exported_at", "2026-01-01T00:00:00Z"}, {"items", std::move(items)}};
  const std::string backup = co_await vault_crypto::sealBackup(std::move(content), SecretText("b"));
  co_await device.importBackup(backup, SecretText("b"));
  co_await device.sendPendingChanges();
  g_main_loop_quit(loop);
}

std::vector<std::string> environmentFor(const std::string& dataHome, const std::string& url) {
  std::filesystem::create_directories(dataHome + "/" + kApplicationId);
  const std::string settings = dataHome + "/" + kApplicationId + "/settings.json";
  if (!std::filesystem::exists(settings)) {
    FILE* file = std::fopen(settings.c_str(), "w");
    std::fprintf(file, "{\"server_url\":\"%s\"}", url.c_str());
    std::fclose(file);
  }
  return {"XDG_DATA_HOME=" + dataHome, "G_MESSAGES_DEBUG=vesk", "NO_AT_BRIDGE=1",
          "GSETTINGS_BACKEND=memory", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !g_getenv("DISPLAY")) {
    std::fprintf(stderr, "usage: xvfb-run -a bench/with-sync-server.sh gate_bench\n");
    return 2;
  }
  const std::string url = argv[1];
  const std::string bin = std::filesystem::path(argv[0]).parent_path();
  char pattern[] = "/tmp/vesk-gate-bench-XXXXXX";
  const std::string folder = g_mkdtemp(pattern);

  const std::vector<std::string> signedOut = environmentFor(folder + "/signed-out", url);
  const std::vector<std::string> locked = environmentFor(folder + "/locked", url);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  TaskScope scope;
  scope.spawn(fillDevice(url, folder + "/locked/" + kApplicationId, loop));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);

  std::vector<double> bare, empty, full;
  for (int run = 0; run < kRuns; ++run) {
    bare.push_back(timeToLine(bin + "/bare_window", signedOut, "first frame"));
    empty.push_back(timeToLine(bin + "/vesk", signedOut, "The gate drew its first frame."));
    full.push_back(timeToLine(bin + "/vesk", locked, "The gate drew its first frame."));
  }
  std::printf("start to first frame, median of %d runs:\n", kRuns);
  std::printf("  bare GTK window with a label: %7.1f ms\n", median(bare));
  std::printf("  gate, signed out:             %7.1f ms  (%.2fx)\n", median(empty),
              median(empty) / median(bare));
  std::printf("  gate, locked, %d items:    %7.1f ms  (%.2fx)\n", kItems, median(full),
              median(full) / median(bare));
  std::filesystem::remove_all(folder);
  return 0;
}
