// How a saved host's sign-in is resolved from the vault, before anything touches the network.
#include "app/core/failure.h"
#include "app/core/ssh/credential_resolution.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

VaultItem itemOf(std::string id, VaultPayload payload, bool deleted = false) {
  return VaultItem{.id = std::move(id), .payload = std::move(payload), .deleted = deleted};
}

VaultState vault() {
  VaultState state;
  state.items.push_back(itemOf("cred", CredentialPayload{.name = "c",
                                                         .username = "someone-else",
                                                         .password = SecretText("saved pw")}));
  state.items.push_back(
      itemOf("key", SshKeyPayload{.name = "k",
                                  .privateKey = SecretText("KEY"),
                                  .passphrase = SecretText("phrase"),
                                  .certificate = "ssh-ed25519-cert-v01@openssh.com AAAA"}));
  state.items.push_back(itemOf("gone-key", SshKeyPayload{.name = "g"}, true));
  state.items.push_back(
      itemOf("empty-key", SshKeyPayload{.name = "e", .privateKey = SecretText(" \n")}));
  state.items.push_back(itemOf("snippet", SnippetPayload{.name = "s"}));
  HostPayload jump;
  jump.hostname = "bastion.example.com";
  jump.port = 2200;
  jump.username = "hop";
  jump.authMethod = SshAuthMethod::agent;
  jump.keepAliveSeconds = 15;
  jump.jumpHostId = "jump"; // its own jump host is never followed
  state.items.push_back(itemOf("jump", jump));
  HostPayload keyless = jump;
  keyless.authMethod = SshAuthMethod::publicKey;
  keyless.keyId = "gone-key";
  state.items.push_back(itemOf("keyless-jump", keyless));
  state.items.push_back(itemOf("gone-jump", jump, true));
  return state;
}

HostPayload host(SshAuthMethod method, CredentialSource source) {
  HostPayload payload;
  payload.username = "ada";
  payload.authMethod = method;
  payload.credentialSource = source;
  return payload;
}

std::string failureOf(const HostPayload& payload) {
  try {
    resolveCredentials(payload, vault());
    resolveJump(payload, vault());
  } catch (const SshFailure& failure) {
    return failure.message();
  }
  return "";
}

TEST(CredentialResolutionTest, EachMethodTakesOnlyItsOwnMaterial) {
  HostPayload agent = host(SshAuthMethod::agent, CredentialSource::vault);
  agent.credentialId = "missing"; // stale, and not looked at
  agent.inlinePassword = SecretText("unused");
  EXPECT_EQ(resolveCredentials(agent, vault()),
            (SshCredentials{.username = "ada", .useAgent = true}));

  HostPayload inlinePassword = host(SshAuthMethod::password, CredentialSource::inlined);
  inlinePassword.inlinePassword = SecretText(" ");
  inlinePassword.inlinePrivateKey = SecretText("not offered");
  EXPECT_EQ(resolveCredentials(inlinePassword, vault()),
            (SshCredentials{.username = "ada", .password = SecretText(" ")}));

  HostPayload savedPassword = host(SshAuthMethod::password, CredentialSource::vault);
  savedPassword.credentialId = "cred";
  EXPECT_EQ(resolveCredentials(savedPassword, vault()),
            (SshCredentials{.username = "ada", .password = SecretText("saved pw")}));

  HostPayload savedKey = host(SshAuthMethod::publicKey, CredentialSource::vault);
  savedKey.keyId = "key";
  EXPECT_EQ(resolveCredentials(savedKey, vault()),
            (SshCredentials{.username = "ada",
                            .privateKey = SecretText("KEY"),
                            .passphrase = SecretText("phrase"),
                            .certificate = "ssh-ed25519-cert-v01@openssh.com AAAA"}));

  HostPayload inlineKey = host(SshAuthMethod::publicKey, CredentialSource::inlined);
  inlineKey.inlinePrivateKey = SecretText("INLINE");
  EXPECT_EQ(resolveCredentials(inlineKey, vault()),
            (SshCredentials{.username = "ada", .privateKey = SecretText("INLINE")}));
}

TEST(CredentialResolutionTest, WhatIsMissingIsNamed) {
  struct Case {
    HostPayload host;
    const char* message;
  };
  HostPayload noPassword = host(SshAuthMethod::password, CredentialSource::inlined);
  HostPayload noCredential = host(SshAuthMethod::password, CredentialSource::vault);
  HostPayload notACredential = noCredential;
  notACredential.credentialId = "snippet";
  HostPayload blankKey = host(SshAuthMethod::publicKey, CredentialSource::inlined);
  blankKey.inlinePrivateKey = SecretText(" \n\t");
  HostPayload noKey = host(SshAuthMethod::publicKey, CredentialSource::vault);
  HostPayload deletedKey = noKey;
  deletedKey.keyId = "gone-key";
  HostPayload emptyKey = noKey;
  emptyKey.keyId = "empty-key";
  HostPayload deletedJump = host(SshAuthMethod::agent, CredentialSource::vault);
  deletedJump.jumpHostId = "gone-jump";
  HostPayload jumpWithoutKey = deletedJump;
  jumpWithoutKey.jumpHostId = "keyless-jump";
  for (const Case& c : {
           Case{noPassword, "This host has no password saved for it."},
           Case{noCredential, "This host is set to use a saved credential, and none is chosen."},
           Case{notACredential, "The credential this host uses is no longer in the vault."},
           Case{blankKey, "This host has no key saved for it."},
           Case{noKey, "This host is set to use a saved key, and none is chosen."},
           Case{deletedKey, "The key this host uses is no longer in the vault."},
           Case{emptyKey, "This key could not be read. Check that the whole file was pasted."},
           Case{deletedJump, "The jump host for this connection is no longer in the vault."},
           Case{jumpWithoutKey, "The key this host uses is no longer in the vault."},
       }) {
    EXPECT_EQ(failureOf(c.host), c.message);
  }
}

TEST(CredentialResolutionTest, AJumpHostIsResolvedOneLevelDeep) {
  HostPayload target = host(SshAuthMethod::agent, CredentialSource::vault);
  EXPECT_EQ(resolveJump(target, vault()), std::nullopt);
  target.jumpHostId = "jump";
  const auto jump = resolveJump(target, vault());
  ASSERT_TRUE(jump);
  EXPECT_EQ(jump->host, "bastion.example.com");
  EXPECT_EQ(jump->port, 2200);
  EXPECT_EQ(jump->credentials, (SshCredentials{.username = "hop", .useAgent = true}));
  EXPECT_EQ(jump->options.keepAliveSeconds, 15);
}

} // namespace
} // namespace vesk
