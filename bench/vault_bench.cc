// The vault with 10,000 items of about 1 KiB: how long one edit takes (every item sealed again
// and the cache written), an unlock from the device cache, and a new device's first full sync
// from vesk-sync. Argon2id is measured on its own and left out of the figures. Run with
// bench/with-sync-server.sh vault_bench.
#include "app/core/async/task_scope.h"
#include "app/core/crypto/key_derivation.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/failure.h"
#include "app/core/vault/vault_repository.h"

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace vesk;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 10'000;
constexpr char kEmail[] = "bench-vault@example.com";
constexpr char kPassword[] = "bench master password";

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

VaultRepository::Environment environment(const std::string& folder, const std::string& url) {
  return VaultRepository::Environment{
      .dataDirectory = folder, .defaultServerUrl = url, .now = nowMs, .deviceName = "bench"};
}

// A backup holding kItems snippets of about 1 KiB: the quickest way to fill a vault.
Json backupContent() {
  Json items = Json::array();
  for (int i = 0; i < kItems; ++i) {
    const SnippetPayload snippet{.name = "snippet " + std::to_string(i),
                                 .command = std::string(1000, 'x')};
    items.push_back(Json{{"id", "item-" + std::to_string(i)}, {"payload", payloadToJson(snippet)}});
  }
  return Json{{"exported_at", "2026-01-01T00:00:00Z"}, {"items", std::move(items)}};
}

Task<void> run(std::string url, std::string folderA, std::string folderB, GMainLoop* loop) {
  try {
    // Aggregates are built outside co_await expressions: g++ 12 mishandles such temporaries.
    const KdfParams defaults;
    Clock::time_point start = Clock::now();
    co_await deriveMasterKey(defaults, SecretText(kPassword), randomBytes(kSaltLength));
    const double argon2 = millisecondsSince(start);

    VaultRepository a(environment(folderA, url));
    co_await a.bootstrap();
    co_await a.registerAccount(kEmail, SecretText(kPassword), "");
    // B signs in while the vault is empty; its next sync then pulls everything.
    VaultRepository b(environment(folderB, url));
    co_await b.bootstrap();
    co_await b.signIn(kEmail, SecretText(kPassword));
    const std::string backup =
        co_await vault_crypto::sealBackup(backupContent(), SecretText("backup"));
    co_await a.importBackup(backup, SecretText("backup"));
    co_await a.sendPendingChanges(); // waits for the sync the import started

    double edits = 0;
    for (int i = 0; i < 5; ++i) {
      VaultPayload edited = SnippetPayload{.name = "edited", .command = std::string(1000, 'y')};
      start = Clock::now();
      co_await a.saveItem(std::move(edited), std::string("item-") + std::to_string(i));
      edits += millisecondsSince(start);
    }
    co_await a.sendPendingChanges();

    VaultRepository again(environment(folderA, url));
    co_await again.bootstrap();
    start = Clock::now();
    co_await again.unlock(SecretText(kPassword));
    const double unlock = millisecondsSince(start) - argon2;

    start = Clock::now();
    co_await b.client().sync(0); // the answer alone: the server's part and the transfer
    const double answer = millisecondsSince(start);
    start = Clock::now();
    co_await b.sync();
    const double firstSync = millisecondsSince(start);

    std::printf("vault of %zu items of 1 KiB (Argon2id, left out below: %.0f ms)\n",
                b.state().value().live().size(), argon2);
    std::printf("  saveItem (seal all + write): %.0f ms\n", edits / 5);
    std::printf("  unlock from the device cache: %.0f ms\n", unlock);
    std::printf("  first full sync of a new device: %.0f ms (of which fetching the answer alone: "
                "%.0f ms)\n",
                firstSync, answer);
    co_await a.deleteAccount(SecretText(kPassword));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vault_bench: %s\n", userMessage(failure).c_str());
  }
  g_main_loop_quit(loop);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: vault_bench SERVER_URL\n");
    return 2;
  }
  gchar* folderA = g_dir_make_tmp("vault-bench-XXXXXX", nullptr);
  gchar* folderB = g_dir_make_tmp("vault-bench-XXXXXX", nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  TaskScope scope;
  scope.spawn(run(argv[1], folderA, folderB, loop));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  for (gchar* folder : {folderA, folderB}) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    g_free(folder);
  }
  return 0;
}
