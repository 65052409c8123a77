/*
 * Filters one fixed list of hosts through matchingHosts with a table of searches and compares the
 * ids that come back. The ids are compared as ordered lists, so a result in another order than the
 * list fails too.
 */
#include "app/features/hosts/host_search.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

VaultItem host(std::string id, HostPayload payload) {
  return VaultItem{.id = std::move(id), .payload = std::move(payload)};
}

std::vector<std::string> idsOf(const std::vector<const VaultItem*>& items) {
  std::vector<std::string> ids;
  for (const VaultItem* item : items) ids.push_back(item->id);
  return ids;
}

TEST(HostSearchTest, FindsByNameHostnameUsernameAndTagsInListOrder) {
  // Each host holds its words in different fields, so a hit shows which field was searched. The
  // capitals in "Ünïcode" need case folding beyond ASCII to match "ünï".
  const std::vector<VaultItem> hosts{
      host("db", {.name = "db-prod", .hostname = "10.0.0.5", .username = "postgres"}),
      host("web", {.name = "web", .hostname = "web.example.com", .username = "deploy",
                   .tags = {"Production", "frontend"}}),
      host("notes", {.name = "cache", .hostname = "10.0.0.9", .notes = "prod cache"}),
      host("box", {.name = "build box", .hostname = "ci.example.com", .username = "Ünïcode"}),
  };
  struct Case {
    std::string search;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"", {"db", "web", "notes", "box"}},
      {"  PROD ", {"db", "web"}}, // a name and a tag, not the notes
      {"EXAMPLE.com", {"web", "box"}},
      {"deploy", {"web"}},
      {"ünï", {"box"}},
      {"10.0.0", {"db", "notes"}},
      {"front", {"web"}},
      {"nothing like it", {}},
  };
  for (const Case& test : cases) {
    // The search is printed in quotes to make its spaces visible.
    EXPECT_EQ(idsOf(matchingHosts(hosts, test.search)), test.found) << "\"" << test.search << "\"";
  }
}

} // namespace
} // namespace vesk
