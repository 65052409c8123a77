// RSA 4096 key generation: ours against `ssh-keygen -t rsa -b 4096`, median of five each.
// Prime search time varies widely from key to key, so the medians are rough.
#include "app/core/ssh/key_generation.h"
#include "bench/bench_support.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kRounds = 5;

Task<void> run(std::string folder) {
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point start = Clock::now();
    co_await generateSshKey(SshKeyAlgorithm::rsa4096, "bench", SecretText());
    ours.push_back(secondsSince(start));
    const std::string command = "ssh-keygen -q -t rsa -b 4096 -N '' -f " + folder + "/key" +
                                std::to_string(round) + " >/dev/null";
    start = Clock::now();
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "keygen_bench: ssh-keygen failed\n");
    theirs.push_back(secondsSince(start));
  }
  std::printf("RSA 4096 generation (median of %d): ours %.2f s, ssh-keygen %.2f s, ratio %.2f\n",
              kRounds, median(ours), median(theirs), median(ours) / median(theirs));
}

} // namespace

int main() {
  gchar* folder = g_dir_make_tmp("keygen-bench-XXXXXX", nullptr);
  const std::string where = folder;
  runOnLoop("keygen_bench", [where] { return run(where); });
  const std::string cleanup = std::string("rm -rf ") + folder;
  std::system(cleanup.c_str());
  g_free(folder);
  return 0;
}
