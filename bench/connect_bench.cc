// From "Connect" on a saved SSH host to its shell's prompt drawn in the pane, through the session
// manager, the vault and the SSH service, against OpenSSH's `ssh -tt host` in a bare terminal
// emulator on the same loopback sshd. Prints the median times and the ratio.
// Run with xvfb-run -a bench/with-sshd.sh connect_bench.
#include "app/features/sessions/session_manager.h"
#include "app/features/sessions/vault_host_connector.h"
#include "bench/bench_support.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <vte/vte.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kRounds = 7;

void runUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Whether the row under the cursor shows a shell's prompt.
bool showsPrompt(VteTerminal* terminal) {
  glong column = 0;
  glong row = 0;
  vte_terminal_get_cursor_position(terminal, &column, &row);
  char* text = vte_terminal_get_text_range(terminal, row, 0, row, 200, nullptr, nullptr, nullptr);
  const std::string line = text ? text : "";
  g_free(text);
  return line.ends_with("# ") || line.ends_with("$ ");
}

// The time until the prompt is drawn, the terminal shown in a window like a pane.
double untilPrompt(VteTerminal* terminal, Clock::time_point start) {
  Gtk::Window window;
  window.set_default_size(1100, 800);
  gtk_container_add(GTK_CONTAINER(window.gobj()), GTK_WIDGET(terminal));
  window.show_all();
  runUntil([&] { return showsPrompt(terminal); });
  const double seconds = secondsSince(start);
  gtk_container_remove(GTK_CONTAINER(window.gobj()), GTK_WIDGET(terminal));
  return seconds;
}

double bare(const LoopbackSsh& setup) {
  VteTerminal* terminal = VTE_TERMINAL(vte_terminal_new());
  g_object_ref_sink(terminal);
  const std::string line = "exec ssh -tt -p " + std::to_string(setup.port) + " " +
                           setup.openSshOptions() + " " + setup.user + "@127.0.0.1";
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  const Clock::time_point start = Clock::now();
  vte_terminal_spawn_async(terminal, VTE_PTY_DEFAULT, nullptr, const_cast<char**>(argv), nullptr,
                           G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, -1, nullptr, nullptr,
                           nullptr);
  const double seconds = untilPrompt(terminal, start);
  g_object_unref(terminal);
  return seconds;
}

double ours(SessionManager& manager, const VaultItem& host) {
  const Clock::time_point start = Clock::now();
  const std::string id = manager.openTerminal(host);
  const std::shared_ptr<TerminalEmulator> terminal = manager.byId(id)->terminal;
  const double seconds = untilPrompt(terminal->vte(), start);
  manager.closeAll();
  return seconds;
}

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: xvfb-run -a bench/with-sshd.sh connect_bench\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  const LoopbackSsh setup = LoopbackSsh::fromArguments(argv);
  BenchDevice device("connect_bench");
  VaultRepository& vault = device.vault();
  HostPayload payload{
      .name = "bench", .hostname = "127.0.0.1", .port = setup.port, .username = setup.user};
  payload.authMethod = SshAuthMethod::publicKey;
  payload.credentialSource = CredentialSource::inlined;
  payload.inlinePrivateKey = SecretText(fileText(setup.keyPath));
  std::string hostId;
  runOnLoop("connect_bench", [&]() -> Task<void> { hostId = co_await vault.saveItem(payload); });
  SshService ssh(wallClockMs);
  PlatformRegistry platform;
  VaultHostConnector connector(vault, ssh, platform, wallClockMs);
  SessionManager manager(SessionManager::defaultLocalShell(), &connector);
  // The first connection asks about the host key, trusted here; later ones find it pinned.
  const ScopedConnection trusting =
      manager.sessions().subscribe([&manager](const std::vector<SessionState>& sessions) {
        for (const SessionState& session : sessions) {
          if (session.phase == SessionPhase::awaitingHostKey) {
            manager.soon([&manager, id = session.id] { manager.resolveHostKey(id, true); });
          }
        }
      });
  const VaultItem host = *vault.state().value().byId(hostId);
  ours(manager, host); // pins the key and finds the host's system
  bare(setup);
  std::vector<double> ourTimes;
  std::vector<double> bareTimes;
  for (int round = 0; round < kRounds; ++round) {
    ourTimes.push_back(ours(manager, *vault.state().value().byId(hostId)));
    bareTimes.push_back(bare(setup));
  }
  const double o = median(ourTimes);
  const double b = median(bareTimes);
  std::printf("connect to the first prompt drawn, median of %d: ours %.0f ms, ssh in a bare "
              "terminal %.0f ms, %.2fx\n",
              kRounds, o * 1000, b * 1000, o / b);
  manager.closeAll();
  return 0;
}
