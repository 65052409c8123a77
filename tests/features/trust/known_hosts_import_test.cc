// Which keys a known_hosts file pins: names matched to the vault's hosts, one key per address by
// type, and the notice that says what happened.
#include "app/features/trust/known_hosts_import.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace vesk {
namespace {

// The fingerprint is made from the type, as in "SHA256:ssh-rsa", with no key behind it, so two
// entries for the same address and type are equal in every field set here.
KnownHostEntry entry(const std::string& host, int port, const std::string& type) {
  return KnownHostEntry{
      .host = host, .port = port, .keyType = type, .fingerprint = "SHA256:" + type};
}

// name hashed as OpenSSH's ssh-keygen -H writes it, under a fixed salt.
KnownHostEntry hashed(const std::string& name, const std::string& type) {
  // The salt is 20 bytes long, the size of a SHA-1 digest, and it is the HMAC key below; the name
  // is the message.
  const std::vector<std::uint8_t> salt(20, 7);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()),
       reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest, &length);
  // The plain host stays empty and 22 is a placeholder. The real port of a hashed entry is inside
  // the hashed text, as in "[db.example]:2200", and is found by matching it against the vault.
  KnownHostEntry found = entry("", 22, type);
  found.hashed = HashedHostName{salt, std::vector<std::uint8_t>(digest, digest + length)};
  return found;
}

// Flattens the kept entries to texts such as "a:22 ssh-rsa", so one comparison checks address,
// type and order. The fingerprint is not compared.
std::vector<std::string> pinned(const std::vector<KnownHostEntry>& entries) {
  std::vector<std::string> texts;
  for (const KnownHostEntry& kept : entries) {
    texts.push_back(kept.host + ":" + std::to_string(kept.port) + " " + kept.keyType);
  }
  return texts;
}

TEST(KnownHostsImportTest, OneKeyPerAddressByType) {
  using Texts = std::vector<std::string>;
  const struct {
    const char* name;
    std::vector<KnownHostEntry> entries;
    Texts kept;
  } cases[] = {
      {"Ed25519 after ECDSA replaces it",
       {entry("a", 22, "ecdsa-sha2-nistp256"), entry("a", 22, "ssh-ed25519")},
       {"a:22 ssh-ed25519"}},
      {"RSA ranks above every ECDSA",
       {entry("a", 22, "ecdsa-sha2-nistp521"), entry("a", 22, "ssh-rsa")},
       {"a:22 ssh-rsa"}},
      {"among equal ranks the first stays",
       {entry("a", 22, "ssh-rsa"), entry("a", 22, "ssh-rsa")},
       {"a:22 ssh-rsa"}},
      {"an unknown type stays only when first",
       {entry("a", 22, "sk-ssh-ed25519@openssh.com"), entry("a", 22, "ecdsa-sha2-nistp256"),
        entry("b", 22, "ssh-ed25519"), entry("b", 22, "sk-ssh-ed25519@openssh.com")},
       {"a:22 ecdsa-sha2-nistp256", "b:22 ssh-ed25519"}},
      {"ports are addresses of their own, in order of first appearance",
       {entry("b", 2222, "ssh-rsa"), entry("b", 22, "ssh-rsa"), entry("a", 22, "ssh-rsa")},
       {"b:2222 ssh-rsa", "b:22 ssh-rsa", "a:22 ssh-rsa"}},
  };
  // With no vault addresses to match, plain names are kept as they were written.
  for (const auto& c : cases) EXPECT_EQ(pinned(knownHostsToPin(c.entries, {})), c.kept) << c.name;
}

TEST(KnownHostsImportTest, NamesBecomeTheVaultsAddresses) {
  // Two of these addresses differ in letter case alone, so one entry can stand for both.
  const std::vector<HostAddress> vault{
      {"Staging.Example", 22}, {"db.example", 2200}, {"STAGING.example", 22}};
  const std::vector<KnownHostEntry> entries{
      entry("staging.example", 22, "ssh-ed25519"), // written in lower case by OpenSSH
      hashed("[db.example]:2200", "ssh-ed25519"),  // hashed, on another port
      hashed("staging.example", "ssh-rsa"),        // the same address, a worse type
      hashed("elsewhere.example", "ssh-ed25519"),  // stands for no host of the vault
      entry("other.example", 22, "ssh-ed25519")};  // plain: pinned as written
  // The first entry matches both spellings and gives two pins, in the vault's order. The hashed
  // ssh-rsa line is for the same address and loses to ssh-ed25519, and the hashed name that
  // matches nothing is dropped, since it could not be shown or pinned.
  EXPECT_EQ(
      pinned(knownHostsToPin(entries, vault)),
      (std::vector<std::string>{"Staging.Example:22 ssh-ed25519", "STAGING.example:22 ssh-ed25519",
                                "db.example:2200 ssh-ed25519", "other.example:22 ssh-ed25519"}))
      << "each spelling of a name in the vault gets the pin";
}

TEST(KnownHostsImportTest, TheNoticeSaysWhatHappened) {
  const struct {
    KnownHostsImportCount count;
    const char* text;
  } cases[] = {
      {{0, 0}, "Every host in that file is already pinned."},
      {{1, 0}, "Pinned 1 host."},
      {{3, 0}, "Pinned 3 hosts."},
      {{1, 2}, "Pinned 1 host. 2 already pinned with a different key were left as they were."},
      {{0, 1}, "1 already pinned with a different key was left as it was."},
  };
  // The first number counts new pins, the second hosts left with a different key. With {0, 1} the
  // sentence about pinning is left out, and the verb follows the number: "was" for one, "were" for
  // two.
  for (const auto& c : cases) EXPECT_EQ(knownHostsImportMessage(c.count), c.text);
}

} // namespace
} // namespace vesk
