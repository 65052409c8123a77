#include "app/features/trust/key_install.h"

#include "app/core/failure.h"
#include "app/core/ssh/credential_resolution.h"
#include "app/core/trimmed.h"
#include "app/core/vault/vault_state.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr char kNotPinned[] = "Connect to this host once first, so its host key is checked and "
                              "pinned.";

// Runs the command and answers how its channel ended.
Task<ChannelEnd> run(SshConnection& connection, std::string command) {
  std::unique_ptr<SshShellChannel> channel = co_await connection.exec(std::move(command));
  channel->listen([](std::string_view) {}, [] {}); // what it prints does not matter
  co_return co_await channel->done();
}

} // namespace

std::string authorizedKeysCommand(const std::string& publicKeyLine) {
  // One line: a line break would make the rest a line of its own in the file.
  const std::string whole = trimmed(publicKeyLine);
  std::string key = trimmed(whole.substr(0, whole.find_first_of("\r\n")));
  key.erase(std::remove(key.begin(), key.end(), '\''), key.end());
  const std::string file = "~/.ssh/authorized_keys";
  // A file whose last line has no line end gets one first: the key would otherwise join that
  // line, and spoil the key already there. Parentheses rather than braces, so that a C shell
  // at the far end runs it too.
  return "umask 077; mkdir -p ~/.ssh && touch " + file + " && chmod 700 ~/.ssh && chmod 600 " +
         file + " && (grep -qxF -e '" + key + "' " + file + " || (tail -c 1 " + file +
         " | grep -qv '^$' && echo >> " + file + "; printf '%s\\n' '" + key + "' >> " + file + "))";
}

Task<void> installKeyOnHost(SshService& ssh, VaultRepository& vault, std::string hostId,
                            std::string keyId, bool useKey) {
  const HostPayload* host = liveItemOf<HostPayload>(vault.state().value(), hostId);
  const SshKeyPayload* key = liveItemOf<SshKeyPayload>(vault.state().value(), keyId);
  if (!host || !key) throw VaultError("That host or key is no longer in the vault.");
  const std::string command = authorizedKeysCommand(key->publicKey);
  SshConnectRequest request =
      connectRequestFor(*host, vault.state().value(), vault.knownHosts().value());
  request.askHostKey = [](HostKeyPrompt) -> Task<bool> { co_return false; };
  request.pinHostKey = [](KnownHostPayload) -> Task<void> { co_return; };
  std::unique_ptr<SshConnection> connection;
  try {
    connection = co_await ssh.connect(std::move(request));
  } catch (const SshFailure& failure) {
    if (failure.message().find("host key was not accepted") != std::string::npos) {
      throw SshFailure(kNotPinned);
    }
    throw;
  }
  ChannelEnd end;
  std::exception_ptr failed;
  try {
    end = co_await run(*connection, command);
  } catch (const std::exception& error) {
    failed =
        std::make_exception_ptr(SshFailure("The command could not run. " + userMessage(error)));
  }
  connection->close();
  if (failed) std::rethrow_exception(failed);
  if (end.exitCode && *end.exitCode != 0) {
    throw SshFailure("The host could not update ~/.ssh/authorized_keys (exit " +
                     std::to_string(*end.exitCode) + ").");
  }
  if (!end.clean && !end.exitCode) {
    throw SshFailure("The command could not run. " +
                     end.message.value_or("The connection ended before it finished."));
  }
  const HostPayload* still =
      useKey ? liveItemOf<HostPayload>(vault.state().value(), hostId) : nullptr;
  if (!still) co_return;
  HostPayload changed = still->copyWith(HostChanges{.authMethod = SshAuthMethod::publicKey,
                                                    .credentialSource = CredentialSource::vault,
                                                    .credentialId = setToNone<std::string>(),
                                                    .keyId = keyId});
  co_await vault.saveItem(std::move(changed), hostId);
}

} // namespace vesk
