// Importing an OpenSSH configuration of 5,000 hosts spread over nested included files: reading
// it (off the loop, as the import does), showing the import sheet's choices, and storing every
// host in the vault, against OpenSSH's own `ssh -G` run for each alias. A 5 ms timer on the loop
// tells the longest the loop was kept from it.
// Needs a display: run with
//   xvfb-run -a bench/run.sh ssh_config_bench
#include "app/core/async/worker.h"
#include "app/core/ssh/local_ssh_config.h"
#include "app/features/hosts/ssh_config_import.h"
#include "app/features/hosts/ssh_config_import_sheet.h"
#include "bench/bench_support.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kFiles = 50;
constexpr int kHostsPerFile = 100; // half in the file, half in the file it includes

std::string hostBlock(int n) {
  const std::string alias = "host" + std::to_string(n);
  return "Host " + alias + "\n  HostName %h.example.net\n  User deploy\n" + "  Port " +
         std::to_string(2000 + n % 100) + "\n  IdentityFile ~/.ssh/id_" + std::to_string(n % 7) +
         "\n" + (n % 3 == 0 ? "  ProxyJump host0\n" : "") + "  SetEnv LANG=C.UTF-8 TEAM=t" +
         std::to_string(n % 5) + "\n";
}

// Writes home/.ssh/config and its includes; answers the path of the configuration.
std::string writeConfig(const std::string& home) {
  const std::string ssh = home + "/.ssh";
  std::filesystem::create_directories(ssh + "/conf.d/nested");
  int n = 0;
  for (int file = 0; file < kFiles; ++file) {
    const std::string name = std::to_string(100 + file);
    std::ofstream nested(ssh + "/conf.d/nested/" + name + ".conf");
    for (int i = 0; i < kHostsPerFile / 2; ++i) nested << hostBlock(n++);
    std::ofstream outer(ssh + "/conf.d/" + name + ".conf");
    for (int i = 0; i < kHostsPerFile / 2; ++i) outer << hostBlock(n++);
    outer << "Include " << ssh << "/conf.d/nested/" << name << ".conf\n";
  }
  std::ofstream(ssh + "/config") << "Include " << ssh << "/conf.d/*.conf\n"
                                 << "Host host1* !host1\n  ForwardAgent yes\n"
                                 << "Host *\n  ServerAliveInterval 30\n  User fallback\n";
  return ssh + "/config";
}

// What reading takes: the file read and parsed on a worker thread, as the import sheet does.
Task<std::vector<SshConfigHost>> readOffLoop(std::string path, std::string home) {
  auto read = [path, home] {
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return parseSshConfig(text, localSshConfigFiles(home));
  };
  co_return co_await onWorkerThread(std::move(read));
}

// OpenSSH's client resolving every alias, one `ssh -G` each; seconds taken.
double openSshResolves(const std::string& config, const std::vector<SshConfigHost>& hosts) {
  const Clock::time_point start = Clock::now();
  for (const SshConfigHost& host : hosts) {
    const std::string command = "ssh -G -F " + config + " " + host.alias + " > /dev/null";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "ssh -G %s failed\n", host.alias.c_str());
  }
  return secondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
  Gtk::Main kit(argc, argv);
  BenchDevice device("ssh_config_bench");
  const std::string home = device.folder() + "/home";
  const std::string config = writeConfig(home);

  std::vector<SshConfigHost> hosts;
  double readSeconds = 0, readStall = 0;
  runOnLoop("ssh_config_bench", [&]() -> Task<void> {
    StallWatch watch;
    const Clock::time_point start = Clock::now();
    hosts = co_await readOffLoop(config, home);
    readSeconds = secondsSince(start);
    readStall = watch.longestMs();
  });

  // The sheet's choices, from making them to their first frame.
  double sheetSeconds = 0, sheetStall = 0;
  {
    Gtk::Window window;
    window.set_default_size(640, 800);
    window.show();
    StallWatch watch;
    const Clock::time_point start = Clock::now();
    auto sheet = std::make_unique<SshConfigImportSheet>(
        device.vault(), hosts, config, [](std::string) {}, [] {});
    window.add(*sheet);
    bool drawn = false;
    const guint tick = gtk_widget_add_tick_callback(
        GTK_WIDGET(window.gobj()),
        [](GtkWidget*, GdkFrameClock*, gpointer done) {
          *static_cast<bool*>(done) = true;
          return G_SOURCE_REMOVE;
        },
        &drawn, nullptr);
    while (!drawn) g_main_context_iteration(nullptr, TRUE);
    gtk_widget_remove_tick_callback(GTK_WIDGET(window.gobj()), tick);
    sheetSeconds = secondsSince(start);
    sheetStall = watch.longestMs();
    window.remove();
  }

  double storeSeconds = 0, storeStall = 0;
  runOnLoop("ssh_config_bench", [&]() -> Task<void> {
    StallWatch watch;
    const Clock::time_point start = Clock::now();
    co_await importSshConfigHosts(device.vault(), hosts, false, config, "bench");
    storeSeconds = secondsSince(start);
    storeStall = watch.longestMs();
  });

  const double reference = openSshResolves(config, hosts);
  std::printf("ssh_config_bench: %zu hosts in %d files\n", hosts.size(), 2 * kFiles + 1);
  std::printf("  read and parse (worker)   %8.3f s   loop stalled at most %6.1f ms\n", readSeconds,
              readStall);
  std::printf("  sheet to its first frame  %8.3f s   loop stalled at most %6.1f ms\n", sheetSeconds,
              sheetStall);
  std::printf("  store every host          %8.3f s   loop stalled at most %6.1f ms\n", storeSeconds,
              storeStall);
  std::printf("  reference: ssh -G per alias %6.3f s   (read and parse: %.3fx of it)\n", reference,
              readSeconds / reference);
  return 0;
}
