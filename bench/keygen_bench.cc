// RSA 4096 key generation: ours against `ssh-keygen -t rsa -b 4096`, median of five each.
// Prime search time varies widely from key to key, so the medians are rough.
#include "app/core/async/task_scope.h"
#include "app/core/ssh/key_generation.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Task<void> run(std::string folder, GMainLoop* loop) {
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point start = Clock::now();
    co_await generateSshKey(SshKeyAlgorithm::rsa4096, "bench", SecretText());
    ours.push_back(secondsSince(start));
    const std::string command = "ssh-keygen -q -t rsa -b 4096 -N '' -f " + folder + "/key" +
                                std::to_string(round) + " >/dev/null";
    start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "keygen_bench: ssh-keygen failed\n");
    theirs.push_back(secondsSince(start));
  }
  std::printf("RSA 4096 generation (median of %d): ours %.2f s, ssh-keygen %.2f s, ratio %.2f\n",
              kRounds, median(ours), median(theirs), median(ours) / median(theirs));
  g_main_loop_quit(loop);
}

} // namespace

int main() {
  gchar* folder = g_dir_make_tmp("keygen-bench-XXXXXX", nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  TaskScope scope;
  scope.spawn(run(folder, loop));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  const std::string cleanup = std::string("rm -rf ") + folder;
  std::system(cleanup.c_str());
  g_free(folder);
  return 0;
}
