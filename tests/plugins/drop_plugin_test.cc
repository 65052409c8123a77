/*
 * Checks how a null-terminated list of dropped URIs becomes local paths: percent escapes are
 * decoded, order is kept, entries that are not file URIs of this machine are left out, and a null
 * list gives an empty result.
 */
#include "plugins/drop/drop_plugin.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(DropPluginTest, OnlyLocalFileUrisBecomePaths) {
  const std::string ownHost = std::string("file://") + g_get_host_name() + "/srv/c";
  const char* uris[] = {"file:///tmp/a%20b.txt",
                        "https://example.com/x",
                        "file://localhost/home/me/key.pub",
                        "file://elsewhere.example/etc/passwd",
                        ownHost.c_str(),
                        "not a uri",
                        nullptr};
  EXPECT_EQ(localPathsFromUris(uris),
            (std::vector<std::string>{"/tmp/a b.txt", "/home/me/key.pub", "/srv/c"}));
  EXPECT_TRUE(localPathsFromUris(nullptr).empty());
}

} // namespace
} // namespace vesk
