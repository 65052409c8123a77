#include "app/core/crypto/key_derivation.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/vault/push_batches.h"
#include "app/core/vault/vault_merge.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

SnippetPayload snippet(const std::string& name) { return SnippetPayload{.name = name}; }

RemoteItem remote(const SecretBuffer& key, const std::string& id, const std::string& name,
                  std::int64_t updatedAt, std::int64_t rev = 9) {
  return RemoteItem{.id = id,
                    .ciphertext = vault_crypto::encryptItem(id, payloadToJson(snippet(name)), key),
                    .rev = rev,
                    .createdAt = 100,
                    .updatedAt = updatedAt};
}

VaultItem local(const std::string& id, const std::string& name, std::int64_t updatedAt,
                bool pending) {
  return VaultItem{.id = id,
                   .payload = snippet(name),
                   .rev = 1,
                   .createdAt = 50,
                   .updatedAt = updatedAt,
                   .pendingPush = pending};
}

std::string nameOf(const VaultItem& item) { return item.name(); }

TEST(VaultMergeTest, PendingLocalChangesWinUnlessTheServerIsNewer) {
  const SecretBuffer key = randomKey();
  const std::vector<VaultItem> items{local("a", "local a", 1000, true),
                                     local("b", "local b", 1000, true),
                                     local("c", "local c", 1000, false)};
  const std::vector<VaultItem> merged = mergeRemote(
      items,
      {remote(key, "a", "remote a", 1000), remote(key, "b", "remote b", 1001),
       remote(key, "c", "remote c", 10), remote(key, "d", "remote d", 5)},
      key);
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(nameOf(merged[0]), "local a"); // equal times: the local pending change wins
  EXPECT_TRUE(merged[0].pendingPush);
  EXPECT_EQ(nameOf(merged[1]), "remote b"); // one millisecond newer: the server's copy
  EXPECT_FALSE(merged[1].pendingPush);
  EXPECT_EQ(merged[1].rev, 9);
  EXPECT_EQ(merged[1].createdAt, 100);
  EXPECT_EQ(nameOf(merged[2]), "remote c"); // not pending: the server's copy, whatever its time
  EXPECT_EQ(merged[3].id, "d");             // new ids follow in the answer's order
}

// An item edited again while its previous version was on its way to the server: the server's
// copy of that version comes back later, with the server's (later) time, and the same revision
// the push was answered with. The edit made here since is kept.
TEST(VaultMergeTest, AnEditMadeDuringItsOwnPushOutlivesTheServersCopyOfThePush) {
  const SecretBuffer key = randomKey();
  VaultItem edited = local("a", "edited again", 1000, true);
  edited.rev = 7; // the revision the server gave the push
  const std::vector<VaultItem> merged =
      mergeRemote({edited}, {remote(key, "a", "as pushed", 1005, 7)}, key);
  EXPECT_EQ(nameOf(merged[0]), "edited again");
  EXPECT_TRUE(merged[0].pendingPush);
  // Another device's later version (a later revision) still wins by its time.
  EXPECT_EQ(nameOf(mergeRemote({edited}, {remote(key, "a", "elsewhere", 1005, 8)}, key)[0]),
            "elsewhere");
}

TEST(VaultMergeTest, TombstonesAndUnreadableItems) {
  const SecretBuffer key = randomKey();
  const std::vector<VaultItem> items{local("a", "local a", 1000, false),
                                     local("b", "local b", 1000, false)};
  RemoteItem deletedA{.id = "a", .rev = 12, .deleted = true, .createdAt = 7, .updatedAt = 2000};
  RemoteItem unknownTombstone{
      .id = "z", .rev = 13, .deleted = true, .createdAt = 70, .updatedAt = 3000};
  RemoteItem unreadable = remote(randomKey(), "b", "another key", 5000);
  const std::vector<VaultItem> merged =
      mergeRemote(items, {deletedA, unknownTombstone, unreadable}, key);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_TRUE(merged[0].deleted);
  EXPECT_EQ(nameOf(merged[0]), "local a"); // keeps its payload and creation time
  EXPECT_EQ(merged[0].createdAt, 50);
  EXPECT_EQ(merged[0].rev, 12);
  EXPECT_EQ(merged[0].updatedAt, 2000);
  EXPECT_EQ(merged[1], items[1]); // left alone
  EXPECT_EQ(merged[2].id, "z");
  EXPECT_TRUE(merged[2].deleted);
  EXPECT_EQ(merged[2].payload, VaultPayload(SnippetPayload{}));
  EXPECT_EQ(merged[2].createdAt, 70);
}

std::vector<PushRecord> recordsOf(std::size_t count, std::size_t size) {
  std::vector<PushRecord> records;
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(PushRecord{.id = std::to_string(i), .ciphertext = std::string(size, 'x')});
  }
  return records;
}

TEST(PushBatchesTest, BatchesBoundRecordsAndCiphertext) {
  struct Case {
    const char* name;
    std::vector<PushRecord> records;
    std::vector<std::size_t> sizes;
  };
  std::vector<PushRecord> mixed = recordsOf(1, 100);
  mixed.push_back(PushRecord{.id = "big", .ciphertext = std::string(9'000'000, 'x')});
  mixed.push_back(PushRecord{.id = "small", .ciphertext = "x"});
  const Case cases[] = {
      {"1,001 small", recordsOf(1001, 10), {500, 500, 1}},
      {"two of 5,000,000", recordsOf(2, 5'000'000), {1, 1}},
      {"one of 9,000,000 alone", mixed, {1, 1, 1}},
      {"exactly the limit", recordsOf(2, 4'194'304), {2}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> sizes;
    for (const auto& batch : batchRecords(c.records)) sizes.push_back(batch.size());
    EXPECT_EQ(sizes, c.sizes) << c.name;
  }
}

} // namespace
} // namespace vesk
