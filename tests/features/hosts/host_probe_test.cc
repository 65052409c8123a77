// Finding what saved hosts run: a probe of the real sshd stores this machine's system, a second
// probe of the same host at once answers nothing, hosts without a pinned key are left alone,
// and a host that never answers is given up at the limit while the loop goes on.
#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/core/source_handle.h"
#include "app/core/ssh/os_probe.h"
#include "app/features/hosts/host_probe.h"
#include "tests/support/run_loop.h"
#include "tests/support/scripted_ssh_server.h"
#include "tests/support/sshd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unlocked_vault.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;

std::int64_t now() { return 1'800'000'000'000; }

TEST(HostProbeTest, AProbeStoresWhatTheHostRunsAndSkipsUnpinnedHosts) {
  testing::UnlockedVault device;
  VaultRepository& vault = device.vault();
  testing::KeyedSshd server;
  const HostPayload host = server.host("web");
  const std::string pinnedId = testing::runUntilDone(vault.saveItem(host));
  testing::runUntilDone(vault.saveItem(server.pin()));
  HostPayload unpinned = host;
  unpinned.name = "new";
  unpinned.hostname = "localhost"; // the same server, under a name with no pinned key
  const std::string unpinnedId = testing::runUntilDone(vault.saveItem(unpinned));

  SshService ssh(now);
  HostProbe probe(vault, ssh, now);
  std::set<std::string> everProbed;
  const ScopedConnection watching = probe.probing().subscribe(
      [&](const std::set<std::string>& ids) { everProbed.insert(ids.begin(), ids.end()); });
  std::optional<std::optional<HostOs>> first;
  std::optional<std::optional<HostOs>> second;
  TaskScope probes;
  for (auto* answer : {&first, &second}) {
    probes.spawn([](HostProbe& probing, std::string id,
                    std::optional<std::optional<HostOs>>& out) -> Task<void> {
      out = co_await probing.probe(id);
    }(probe, pinnedId, *answer));
  }
  ASSERT_TRUE(testing::runLoopUntil([&] { return first && second; }, 20s));
  EXPECT_EQ(*second, std::nullopt); // the host was being probed already
  std::ifstream release("/etc/os-release");
  const HostOs here = HostOs::parse(
      std::string((std::istreambuf_iterator<char>(release)), std::istreambuf_iterator<char>()));
  EXPECT_EQ(*first, here);
  const auto& stored = std::get<HostPayload>(vault.state().value().byId(pinnedId)->payload);
  EXPECT_EQ(stored.osId, here.id);
  EXPECT_EQ(stored.osDetectedAt, now());

  everProbed.clear();
  testing::runUntilDone(probe.probeUnidentified());
  EXPECT_FALSE(everProbed.contains(unpinnedId));
  EXPECT_FALSE(everProbed.contains(pinnedId)); // known now
}

TEST(HostProbeTest, AHostThatNeverAnswersIsGivenUpAtTheLimit) {
  std::atomic<bool> done{false};
  testing::ScriptedSshServer silent([&done](testing::ServerSide& side) {
    ssh_message request = side.nextSignIn(SSH_AUTH_METHOD_PASSWORD);
    if (!request) return;
    ssh_message_auth_reply_success(request, 0);
    ssh_message_free(request);
    // Every command is accepted and never answered.
    while (!done) {
      ssh_channel channel = side.acceptSession();
      if (!channel) return;
      ssh_message started = side.nextChannelRequest();
      if (!started) return;
      ssh_message_channel_request_reply_success(started);
      ssh_message_free(started);
    }
  });
  SshConnectRequest request = testing::pinnedRequest(silent.port(), "ada", silent.fingerprint());
  request.credentials.password = SecretText("secret");
  SshService ssh(now);
  std::unique_ptr<SshConnection> connection = testing::runUntilDone(ssh.connect(request));
  int ticks = 0;
  const SourceHandle ticking = SourceHandle::timeout(50ms, [&ticks] {
    ++ticks;
    return true;
  });
  // Both commands (os-release, then the Windows one) wait out a limit of their own.
  EXPECT_EQ(testing::runUntilDone(probeOs(*connection, 1s), 10s), std::nullopt);
  EXPECT_GE(ticks, 20); // the loop went on meanwhile
  done = true;
  connection->close();
}

} // namespace
} // namespace vesk
