// Pushes and syncs per second against a running vesk-sync: many devices of one account push
// small batches and sync, all at once, for a fixed time. Run with
// bench/with-sync-server.sh sync_throughput [CLIENTS] [SECONDS].
#include "app/core/api/api_client.h"
#include "app/core/async/task_scope.h"
#include "app/core/async/timer.h"
#include "app/core/failure.h"

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace vesk;
using Clock = std::chrono::steady_clock;

struct Counts {
  long pushes = 0;
  long syncs = 0;
  long failures = 0;
  int running = 0;
};

NewAccountKeys benchKeys() {
  NewAccountKeys keys;
  keys.authHash = SecretText("bench-hash");
  keys.salt = "YmVuY2hzYWx0YmVuY2hzYQ==";
  keys.wrappedVaultKey = "d3JhcHBlZA==";
  return keys;
}

Task<void> device(ApiClient& client, int index, Clock::time_point end, Counts& counts) {
  try {
    co_await client.login(SecretText("bench-hash"), "bench@example.com");
    std::int64_t seen = 0; // the revision of the last sync, as the app keeps it
    while (Clock::now() < end) {
      std::vector<PushRecord> batch;
      for (int i = 0; i < 10; ++i) {
        std::string id = "d";
        id += std::to_string(index);
        id += '-';
        id += std::to_string(i);
        batch.push_back(PushRecord{.id = std::move(id), .ciphertext = std::string(1400, 'A')});
      }
      co_await client.pushItems(std::move(batch));
      ++counts.pushes;
      const SyncPage page = co_await client.sync(seen);
      seen = page.revision;
      ++counts.syncs;
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "device %d: %s\n", index, userMessage(failure).c_str());
    ++counts.failures;
  }
  --counts.running;
}

// Registers the account (or finds it from an earlier run), then runs every device until the
// time is up.
Task<void> benchmark(std::vector<std::unique_ptr<ApiClient>>& devices, int seconds, Counts& counts,
                     Clock::time_point& start, GMainLoop* loop) {
  try {
    co_await devices[0]->registerAccount("bench@example.com", benchKeys(), "");
  } catch (const ApiException&) {
    // The account is there from an earlier run.
  }
  start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  TaskScope scope;
  counts.running = static_cast<int>(devices.size()) - 1;
  for (std::size_t i = 1; i < devices.size(); ++i) {
    scope.spawn(device(*devices[i], static_cast<int>(i), end, counts));
  }
  while (counts.running > 0) co_await sleepFor(std::chrono::milliseconds(20));
  g_main_loop_quit(loop);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: sync_throughput SERVER_URL [CLIENTS] [SECONDS]\n");
    return 2;
  }
  const std::string url = argv[1];
  const int clients = argc > 2 ? std::atoi(argv[2]) : 50;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 5;

  std::vector<std::unique_ptr<ApiClient>> devices; // the first one registers the account
  for (int i = 0; i <= clients; ++i) {
    devices.push_back(std::make_unique<ApiClient>(
        url, DeviceIdentity{.id = "bench-" + std::to_string(i), .name = "bench"}, nullptr));
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  Counts counts;
  Clock::time_point start;
  TaskScope scope;
  scope.spawn(benchmark(devices, seconds, counts, start, loop));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);

  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%d clients for %.1f s: %.0f pushes/s (10 items of 1.4 KB each), %.0f syncs/s, "
              "%ld failures\n",
              clients, elapsed, counts.pushes / elapsed, counts.syncs / elapsed, counts.failures);
  return counts.failures == 0 ? 0 : 1;
}
