#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/ssh_service.h"
#include "app/core/vault/vault_repository.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::bench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);
double median(std::vector<double> values);
// Milliseconds since the epoch, as SshService wants its clock.
std::int64_t wallClockMs();

// A size this process's /proc status gives in KiB, such as "VmRSS" (resident now) or "VmHWM"
// (the most resident since start, or since forgetPeakResident).
long statusKiB(std::string_view field);
// Starts the "VmHWM" peak again from what is resident now.
void forgetPeakResident();

// The longest time between two ticks of a 5 ms timer on the loop while it runs.
class StallWatch {
public:
  StallWatch();
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;
  double longestMs() const { return m_longest * 1000; }

private:
  static int tick(void* data);

  Clock::time_point m_last;
  double m_longest = 0;
  unsigned m_source = 0;
};

// A folder of its own, a vesk-sync of this build (from the folder this program is in) on a free
// loopback port serving a fresh account, and this device's vault of that account, unlocked.
// The server stops and the folder goes with it.
class BenchDevice {
public:
  explicit BenchDevice(const char* program);
  ~BenchDevice();
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;

  VaultRepository& vault() { return *m_vault; }
  // Where a benchmark may keep its own files.
  const std::string& folder() const { return m_folder; }

private:
  std::string m_folder;
  GSubprocess* m_server = nullptr;
  std::unique_ptr<VaultRepository> m_vault;
};

// Runs work on this thread's main loop until it ends; a failure is printed with the program's
// name.
void runOnLoop(const char* program, std::function<Task<void>()> work);

// The sshd that bench/with-sshd.sh started: its port, the user, the client key file, and a file
// of 256 MiB of random bytes on it.
struct LoopbackSsh {
  int port = 0;
  std::string user;
  std::string keyPath;
  std::string dataPath;

  // From the command line with-sshd.sh gives: PORT USER KEY_FILE DATA_FILE.
  static LoopbackSsh fromArguments(char** argv);
  // A connect request for our client (any host key trusted).
  SshConnectRequest request() const;
  // The options that make OpenSSH's ssh and sftp use the same key and skip host key checks.
  std::string openSshOptions() const;
  // OpenSSH's sftp running one batch command against the sshd; seconds taken.
  double openSshSftp(const std::string& command) const;
};

} // namespace vesk::bench
