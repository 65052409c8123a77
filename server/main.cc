// vesk-sync: the reference sync server. It keeps accounts, sessions and encrypted vault items;
// it never sees a password, key or item in the clear.
#include "server/code_delivery.h"
#include "server/http_front.h"
#include "server/server_options.h"
#include "server/sync_service.h"

#include <glib-unix.h>
#include <glib/gstdio.h>
#include <malloc.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace vesk::sync;

int failWith(const std::string& message, int code) {
  std::fprintf(stderr, "vesk-sync: %s\n", message.c_str());
  return code;
}

gboolean sweep(gpointer service) {
  static_cast<SyncService*>(service)->sweep();
  // What a burst of clients left free goes back to the system, not only to the heap.
  malloc_trim(0);
  return G_SOURCE_CONTINUE;
}

gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The database holds e-mails, salts, wrapped vault keys and ciphertexts: what the server makes is
// for its own user alone (SQLite gives the journal files the database's mode), and a database an
// older version left readable to others is made private.
void keepPrivate(const std::string& database) {
  ::umask(077);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string path = database + suffix;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && (status.st_mode & 077) != 0) {
      ::chmod(path.c_str(), status.st_mode & 0700);
    }
  }
}

// GLib's slab allocator (before 2.76) keeps for ever what a burst of connections used; with plain
// malloc it goes back to the system at the sweep. GLib reads that setting as it loads, so the
// server starts itself once more with it set (on failure it runs on as it is).
void useMallocForGLib(char** argv) {
#if !GLIB_CHECK_VERSION(2, 76, 0)
  if (std::getenv("G_SLICE")) return;
  ::setenv("G_SLICE", "always-malloc", 1);
  ::execv("/proc/self/exe", argv);
#else
  (void)argv;
#endif
}

// Every client holds a file descriptor: take as many as this process is allowed (the usual soft
// limit of 1,024 is far below the hard one).
void raiseDescriptorLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

} // namespace

int main(int argc, char** argv) {
  useMallocForGLib(argv);
  ServerOptions options;
  try {
    options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const OptionError& error) {
    return failWith(std::string(error.what()) + " Run vesk-sync --help for the options.", 2);
  }
  if (options.help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (sodium_init() < 0) return failWith("The cryptography library could not start.", 1);

  raiseDescriptorLimit();
  const std::string database = databasePath(options);
  keepPrivate(database);
  gchar* folder = g_path_get_dirname(database.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  try {
    SyncStore store(database);
    const ServerKey key(database + ".key");
    std::unique_ptr<CodeDelivery> delivery = options.smtpUrl
                                                 ? smtpDelivery(*options.smtpUrl, options.mailFrom)
                                                 : localDelivery(options.codesFile);
    SyncService service(
        store, key, *delivery,
        ServiceSettings{.requireEmailVerification = options.requireEmailVerification,
                        .requireHumanCheck = options.requireHumanCheck,
                        .accountStorageLimit =
                            std::int64_t{options.accountStorageMiB} * 1024 * 1024},
        nowMs);
    HttpFront front(service, options);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const guint sweeping = g_timeout_add_seconds(60, sweep, &service);
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    std::printf("vesk-sync listening on %s\n", front.url().c_str());
    std::fflush(stdout);
    g_main_loop_run(loop);
    g_source_remove(sweeping);
    g_main_loop_unref(loop);
  } catch (const DatabaseError& error) {
    return failWith(
        "The database " + database + " cannot be opened for writing: " + error.what() + ".", 1);
  } catch (const StartError& error) {
    return failWith(error.what(), 1);
  } catch (const std::runtime_error& error) {
    return failWith(error.what(), 1);
  }
  return 0;
}
