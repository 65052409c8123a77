// The file browser's transfers (what dropping a row on the other pane runs, without the
// pointer) against OpenSSH's sftp on the same loopback sshd: uploading and downloading 256 MiB
// through a shown SftpView, with the longest stall of the loop meanwhile. OpenSSH's times are
// those of a batch with the transfer less those of a batch without it (its connect is not
// counted, as ours is not). Run with xvfb-run -a bench/with-sshd.sh transfer_bench.
#include "app/core/async/timer.h"
#include "app/features/files/sftp_view.h"
#include "bench/bench_support.h"

#include <glib.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

using namespace vesk;
using namespace vesk::bench;
using namespace std::chrono_literals;

constexpr int kRounds = 3;

struct Figures {
  std::vector<double> ours;
  std::vector<double> theirs;
  double stallMs = 0;
};

void report(const char* what, const Figures& figures) {
  std::printf("  %s: ours %.0f MiB/s, OpenSSH %.0f MiB/s: throughput ratio %.2f (goal at least "
              "1.0); longest loop stall %.0f ms (goal at most 50)\n",
              what, 256.0 / median(figures.ours), 256.0 / median(figures.theirs),
              median(figures.theirs) / median(figures.ours), figures.stallMs);
}

// One transfer through the view to the file destination (a full path); seconds taken.
Task<double> timed(SftpView& view, FileSource& from, FileSource& to, std::string path,
                   std::string destination) {
  std::string folder = parentOf(destination);
  std::string name = std::filesystem::path(destination).filename();
  FileDrag drag{.source = &from,
                .entry = FileEntry{.name = std::filesystem::path(path).filename(),
                                   .path = path,
                                   .size = 268435456}};
  const Clock::time_point start = Clock::now();
  if (!co_await view.transfer(std::move(drag), to, std::move(folder), std::move(name))) {
    std::fprintf(stderr, "transfer_bench: a transfer failed\n");
  }
  co_return secondsSince(start);
}

Task<void> run(LoopbackSsh setup, PlatformRegistry& platform) {
  SshService service(wallClockMs);
  auto connection = co_await service.connect(setup.request());
  std::shared_ptr<SftpClient> sftp = co_await connection->sftp();
  Gtk::Window window;
  window.set_default_size(1100, 800);
  SftpView view(sftp, "bench", platform);
  window.add(view);
  window.show_all();
  // Both panes listed and drawn before anything is timed.
  while (view.localPane().loading() || view.hostPane().loading()) co_await sleepFor(50ms);
  co_await sleepFor(500ms);
  const std::string uploaded = setup.dataPath + ".up";
  const std::string downloaded = setup.dataPath + ".down";
  Figures up;
  Figures down;
  for (int round = 0; round < kRounds; ++round) {
    {
      StallWatch watch;
      up.ours.push_back(
          co_await timed(view, view.localSource(), view.hostSource(), setup.dataPath, uploaded));
      up.stallMs = std::max(up.stallMs, watch.longestMs());
    }
    {
      StallWatch watch;
      down.ours.push_back(
          co_await timed(view, view.hostSource(), view.localSource(), setup.dataPath, downloaded));
      down.stallMs = std::max(down.stallMs, watch.longestMs());
    }
    const double connecting = setup.openSshSftp("pwd");
    down.theirs.push_back(setup.openSshSftp("get " + setup.dataPath + " " + downloaded) -
                          connecting);
    up.theirs.push_back(setup.openSshSftp("put " + setup.dataPath + " " + uploaded) - connecting);
  }
  std::filesystem::remove(uploaded);
  std::filesystem::remove(downloaded);
  std::printf("File browser transfers of 256 MiB on loopback (median of %d):\n", kRounds);
  report("download", down);
  report("upload", up);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: xvfb-run -a bench/with-sshd.sh transfer_bench\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  const LoopbackSsh setup = LoopbackSsh::fromArguments(argv);
  PlatformRegistry platform;
  runOnLoop("transfer_bench", [setup, &platform] { return run(setup, platform); });
  return 0;
}
