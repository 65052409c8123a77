// Our SFTP client against OpenSSH's sftp on the same loopback sshd: downloading and uploading
// 256 MiB. OpenSSH's times are those of a batch with the transfer less those of a batch
// without it (its connect is not counted, as ours is not). Prints throughputs and ratios.
// Run with bench/with-sshd.sh sftp_bench.
#include "app/core/ssh/sftp_file.h"
#include "app/core/ssh/ssh_service.h"
#include "bench/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kRounds = 3;
// 256 * 1024 * 1024 bytes. The data file must have this size, as report() divides a fixed 256 MiB
// by the times.
constexpr std::uint64_t kSize = 268435456;

// The parameters are taken by value so that the coroutine's frame keeps them alive while it is
// suspended.
Task<std::uint64_t> download(std::shared_ptr<SftpClient> sftp, std::string path) {
  std::unique_ptr<SftpFile> file = co_await sftp->open(path, sftp::kOpenRead);
  std::uint64_t received = 0;
  {
    // The inner block ends the reader before the file it refers to is closed.
    SftpReader reader(*file);
    while (true) {
      std::optional<std::string> chunk = co_await reader.next();
      if (!chunk) break;
      // Chunks are counted and dropped, so no local disk write is part of the time.
      received += chunk->size();
    }
  }
  co_await file->close();
  co_return received;
}

Task<void> upload(std::shared_ptr<SftpClient> sftp, std::string from, std::string to) {
  // Truncating lets every round write the same path afresh.
  const std::uint32_t flags = sftp::kOpenWrite | sftp::kOpenCreate | sftp::kOpenTruncate;
  std::unique_ptr<SftpFile> file = co_await sftp->open(to, flags);
  std::ifstream source(from, std::ios::binary);
  {
    SftpWriter writer(*file, nullptr);
    std::string chunk(4 * 1024 * 1024, '\0');
    // A read that meets the end of the file early fails yet still leaves bytes, which gcount()
    // reports. A 10 MiB file gives chunks of 4, 4 and 2 MiB; the next read yields 0 and ends the
    // loop.
    while (source.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
           source.gcount() > 0) {
      // The copy holds just the bytes read, and chunk keeps its full size for the next read.
      co_await writer.write(chunk.substr(0, static_cast<std::size_t>(source.gcount())));
    }
    co_await writer.finish();
  }
  co_await file->close();
}

// The sizes cancel out in the ratio, leaving their time over ours: 0.5 s for us and 0.4 s for
// OpenSSH are 512 and 640 MiB/s, a ratio of 0.80.
void report(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::printf("  %s: ours %.0f MiB/s, OpenSSH %.0f MiB/s: throughput ratio %.2f (goal at least "
              "0.9)\n",
              what, 256.0 / median(ours), 256.0 / median(theirs), median(theirs) / median(ours));
}

Task<void> run(LoopbackSsh setup) {
  SshService service(wallClockMs);
  // Connected once, outside the timed parts, and shared by all rounds.
  auto connection = co_await service.connect(setup.request());
  std::shared_ptr<SftpClient> sftp = co_await connection->sftp();
  const std::string uploaded = setup.dataPath + ".up";
  std::vector<double> ourDownload, theirDownload, ourUpload, theirUpload;
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point start = Clock::now();
    const std::uint64_t received = co_await download(sftp, setup.dataPath);
    ourDownload.push_back(secondsSince(start));
    // A wrong length is only reported; the round's time still counts.
    if (received != kSize)
      std::fprintf(stderr, "sftp_bench: read %llu bytes\n",
                   static_cast<unsigned long long>(received));
    start = Clock::now();
    co_await upload(sftp, setup.dataPath, uploaded);
    ourUpload.push_back(secondsSince(start));

    // Measured anew each round and taken off both transfers: 0.9 s for a get with 0.3 s here
    // counts as 0.6 s.
    const double connecting = setup.openSshSftp("pwd");
    theirDownload.push_back(setup.openSshSftp("get " + setup.dataPath + " /dev/null") - connecting);
    theirUpload.push_back(setup.openSshSftp("put " + setup.dataPath + " " + uploaded) - connecting);
  }
  // The server is on this machine, so a local remove deletes the uploaded file; both clients wrote
  // to this one path.
  std::remove(uploaded.c_str());
  std::printf("SFTP transfers of 256 MiB on loopback (median of %d):\n", kRounds);
  report("download", ourDownload, theirDownload);
  report("upload", ourUpload, theirUpload);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "Usage: sftp_bench PORT USER KEY_FILE DATA_FILE\n");
    return 2;
  }
  const LoopbackSsh setup = LoopbackSsh::fromArguments(argv);
  runOnLoop("sftp_bench", [setup] { return run(setup); });
  return 0;
}
