/*
 * Runs a table of saved hosts through hostRowTexts and compares the texts, icon and file access it
 * returns with the expected ones. A row holds one host and its results, so a new protocol or text
 * rule is covered by adding a row.
 */
#include "app/features/hosts/host_row_texts.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(HostRowTextsTest, SayTheTargetTheProtocolAndTheSystem) {
  struct Case {
    HostPayload host;
    std::string subtitle;
    std::string semanticLabel;
    std::string icon;
    bool files;
  };
  // Ports 22 for SSH and 23 for Telnet are left out of the target, while 2222 is shown. The mosh
  // row has a jump host, which decides its icon, and its label leaves out the protocol that the
  // subtitle names.
  const Case cases[] = {
      {{.name = "db", .hostname = "db.example.com", .port = 22, .username = "root"},
       "root@db.example.com", "db, root@db.example.com", "network-server-symbolic", true},
      {{.name = "db", .hostname = "db.example.com", .port = 2222, .username = "root",
        .osName = "Debian 12"},
       "root@db.example.com:2222  \u00B7  Debian 12", "db, root@db.example.com:2222, Debian 12",
       "network-server-symbolic", true},
      {{.name = "edge", .hostname = "edge", .username = "me", .protocol = HostProtocol::mosh,
        .jumpHostId = "bastion"},
       "me@edge  \u00B7  Mosh", "edge, me@edge", "go-jump-symbolic", true},
      {{.name = "switch", .hostname = "10.0.0.2", .port = 23, .protocol = HostProtocol::telnet},
       "telnet://10.0.0.2", "switch, telnet://10.0.0.2", "network-workgroup-symbolic", false},
      {{.name = "console", .protocol = HostProtocol::serial,
        .serial = {.device = "/dev/ttyUSB0", .baudRate = 9600}},
       "/dev/ttyUSB0  \u00B7  9600 8N1", "console, /dev/ttyUSB0  \u00B7  9600 8N1",
       "network-wired-symbolic", false},
  };
  for (const Case& test : cases) {
    const HostRowTexts texts = hostRowTexts(test.host);
    EXPECT_EQ(texts.title, test.host.name);
    EXPECT_EQ(texts.subtitle, test.subtitle);
    EXPECT_EQ(texts.semanticLabel, test.semanticLabel);
    // Two rows are named db, so a failure prints the subtitle to tell them apart.
    EXPECT_EQ(texts.fallbackIcon, test.icon) << test.subtitle;
    EXPECT_EQ(texts.offersFiles, test.files) << test.subtitle;
  }
}

} // namespace
} // namespace vesk
