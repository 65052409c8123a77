// Reading OpenSSH client configurations: which hosts there are and what applies to each.
#include "app/core/ssh/ssh_config.h"

#include <gtest/gtest.h>

#include <map>

namespace vesk {
namespace {

using Texts = std::vector<std::string>;

// Files in memory under /home/ada, and the configuration's hosts read with them.
struct Home {
  // Text of each file by its full path. The map is sorted, so listFolder hands out names in order
  // however a test adds them.
  std::map<std::string, std::string> files;
  // Counts on across calls of parse; a test that wants the reads of one call sets it to zero
  // first.
  int reads = 0;

  // Both callbacks work on this Home, so files added between two calls are seen by the next one.
  std::vector<SshConfigHost> parse(const std::string& text) {
    SshConfigFiles access{
        .home = "/home/ada",
        .readFile = [this](const std::string& path) -> std::optional<std::string> {
          // Counted before the lookup, so a path that does not exist counts as a read too.
          ++reads;
          const auto found = files.find(path);
          if (found == files.end()) return std::nullopt;
          return found->second;
        },
        .listFolder = [this](const std::string& folder) -> std::optional<Texts> {
          Texts names;
          for (const auto& [path, text] : files) {
            // Keeps only the direct children. For the folder /home/ada/.ssh,
            // "/home/ada/.ssh/loop1" gives "loop1", but "/home/ada/.ssh/conf.d/a.conf" has a
            // further slash and is left out. An unknown folder gives an empty list, not nullopt.
            if (path.starts_with(folder + "/") &&
                path.find('/', folder.size() + 1) == std::string::npos) {
              names.push_back(path.substr(folder.size() + 1));
            }
          }
          return names;
        }};
    return parseSshConfig(text, access);
  }
};

Texts aliasesOf(const std::vector<SshConfigHost>& hosts) {
  Texts aliases;
  for (const SshConfigHost& host : hosts) aliases.push_back(host.alias);
  return aliases;
}

TEST(SshConfigTest, ConcreteAliasesAndWhatAppliesToEach) {
  Home home;
  const auto hosts =
      home.parse("Port 22\n"
                 "Host web*\n  User deploy\n"
                 "Host web1\n  Port 2200\n"
                 "Host !bastion prod\n  HostName %h.example\n"
                 "Host * !internal\n  User everyone\n  ForwardAgent /tmp/agent.sock\n"
                 "Host internal\n  ServerAliveInterval 15\n");
  // Patterns and negated names make no host: web*, !bastion and * are missing here, though their
  // blocks still give values to the hosts that match.
  ASSERT_EQ(aliasesOf(hosts), (Texts{"web1", "prod", "internal"}));
  EXPECT_EQ(hosts[0].user, "deploy");
  // The first value found wins, so Port 22 above all Host lines beats the 2200 in web1's own
  // block.
  EXPECT_EQ(hosts[0].port, 22) << "the leading block's value comes first";
  EXPECT_EQ(hosts[1].hostname, "prod.example");
  EXPECT_EQ(hosts[1].user, "everyone");
  EXPECT_EQ(hosts[1].forwardAgent, true) << "a socket path counts as yes";
  EXPECT_EQ(hosts[2].user, std::nullopt) << "negated";
  EXPECT_EQ(hosts[2].serverAliveInterval, 15);
}

TEST(SshConfigTest, IdentityFilesEnvironmentAndJumps) {
  Home home;
  const auto hosts = home.parse("Host db\n"
                                "  IdentityFile ~/.ssh/id_ed25519\n"
                                "  IdentityFile none\n"
                                "  IdentityFile \"/keys/with space\"\n"
                                "  IdentityFile /keys/joined\\ word\n"
                                "  SetEnv A=1 B= =skipped\n"
                                "  SetEnv A=2\n"
                                "  ProxyJump jump1,jump2\n"
                                "  ProxyCommand none\n"
                                "  RemoteCommand tmux attach # not a comment here\n"
                                "  Port ssh\n"
                                "Host *\n  IdentityFile ~/.ssh/id_ed25519\n");
  ASSERT_EQ(hosts.size(), 1u);
  const SshConfigHost& db = hosts[0];
  // Identity files add up across blocks instead of the first one winning. "none" adds nothing, and
  // the file repeated under Host * is listed once.
  EXPECT_EQ(db.identityFiles,
            (Texts{"/home/ada/.ssh/id_ed25519", "/keys/with space", "/keys/joined word"}));
  // An empty value is kept, an entry without a name is dropped, and the later A=2 does not replace
  // A=1.
  EXPECT_EQ(db.environment,
            (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B", ""}}));
  EXPECT_EQ(db.proxyJump, "jump1");
  EXPECT_EQ(db.proxyJumpChain, "jump1,jump2");
  EXPECT_EQ(db.proxyCommand, std::nullopt);
  EXPECT_EQ(db.remoteCommand, "tmux attach # not a comment here");
  EXPECT_EQ(db.port, std::nullopt) << "not a number";
  // 0 and 65536 lie just outside the range of ports. A bad port leaves the field unset, but the
  // host is still listed, or at(0) would throw.
  for (const char* port : {"0", "65536", "-1", "22x"}) {
    EXPECT_EQ(home.parse(std::string("Host p\n  Port ") + port + "\n").at(0).port, std::nullopt)
        << port;
  }
  EXPECT_EQ(home.parse("Host p\n  RemoteCommand date +%%s %h\n").at(0).remoteCommand, "date +%s %h")
      << "%% is a % of the command; other tokens stay";
}

TEST(SshConfigTest, IncludesReadFoldersInOrderAndKeepTheEnclosingBlock) {
  Home home;
  // Added before a.conf on purpose of no effect: the order comes from the sorted names, not from
  // this one.
  home.files["/home/ada/.ssh/conf.d/b.conf"] = "Host b\n  User bee\n";
  home.files["/home/ada/.ssh/conf.d/a.conf"] = "User top-of-a\nHost a\n  User ay\n";
  home.files["/home/ada/.ssh/conf.d/skip.txt"] = "Host skipped\n";
  const auto hosts = home.parse("Host a b\n  Include conf.d/*.conf\n  Port 2222\n"
                                "Match host a\n  Include conf.d/skip.txt\n");
  // Both aliases are named twice, in the outer Host line and in their own files, yet listed once.
  // The glob passes over skip.txt, and the Include under Match names it directly but brings in no
  // host.
  ASSERT_EQ(aliasesOf(hosts), (Texts{"a", "b"}));
  EXPECT_EQ(hosts[0].user, "top-of-a") << "the top of an included file belongs to Host a b";
  EXPECT_EQ(hosts[0].port, 2222) << "after the Include, still Host a b";
  EXPECT_EQ(hosts[1].port, 2222);
}

TEST(SshConfigTest, HostileFilesAreBounded) {
  Home home;
  // Each file includes itself and the other: without bounds, 2^16 reads.
  home.files["/home/ada/.ssh/loop1"] = "Include loop1 loop2\nHost looped\n";
  home.files["/home/ada/.ssh/loop2"] = "Include loop2 loop1\n";
  const auto looped = home.parse("Include loop1\n");
  EXPECT_EQ(aliasesOf(looped), Texts{"looped"});
  EXPECT_LE(home.reads, static_cast<int>(kMostIncludedFiles));

  // A chain of distinct files: the 17th level is not read.
  for (int level = 1; level <= 17; ++level) {
    // The Include stands before the Host line, so the deepest file that is read gives the first
    // host. Level 17 exists, so only the limit on depth can keep at17 out, which leaves 16 hosts
    // starting with at16.
    home.files["/home/ada/.ssh/level" + std::to_string(level)] =
        "Include level" + std::to_string(level + 1) + "\nHost at" + std::to_string(level) + "\n";
  }
  const auto chain = home.parse("Include level1\n");
  EXPECT_EQ(chain.size(), 16u);
  EXPECT_EQ(chain.front().alias, "at16");
  // One file included over and over is read at most kMostIncludedFiles times.
  home.files["/home/ada/.ssh/again"] = "User again\n";
  std::string includes = "Host many\n";
  for (int i = 0; i < 2000; ++i) includes += "Include again\n";
  // Earlier calls have already counted reads. That the full number is reached again below shows
  // that each parse starts with a fresh allowance.
  home.reads = 0;
  EXPECT_EQ(aliasesOf(home.parse(includes)), Texts{"many"});
  EXPECT_EQ(home.reads, static_cast<int>(kMostIncludedFiles));

  const std::string huge(10 * 1024 * 1024, 'x');
  // An overlong Host line makes no host, and an overlong value does not count as the first one, so
  // the later "User ok" applies.
  const auto hosts = home.parse("Host " + huge + "\nHost fine\n  User " + huge + "\n  User ok\n");
  EXPECT_EQ(aliasesOf(hosts), Texts{"fine"});
  EXPECT_EQ(hosts[0].user, "ok");
  // A block whose Host line cannot be read: its options go to no host, not to the one before.
  for (const std::string& unread : {"Host " + huge, std::string("Host caf\xc3")}) {
    // The second unread line ends in the first byte of an unfinished UTF-8 sequence. Host a must
    // end there all the same: "User wrong" would otherwise become its user. Its hostname stays the
    // default, the alias.
    const auto before = home.parse("Host a\n  Port 1\n" + unread + "\n  User wrong\n" +
                                   "  HostName \xff\xfe\nHost b\n");
    ASSERT_EQ(aliasesOf(before), (Texts{"a", "b"}));
    EXPECT_EQ(before[0].user, std::nullopt);
    EXPECT_EQ(before[0].hostname, "a");
  }
}

TEST(SshConfigTest, ArgumentsSplitAsOpenSshSplitsThem) {
  const struct {
    const char* value;
    Texts arguments;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}}, {"\"with space\" 'single'", {"with space", "single"}},
      {"\"\" x", {"", "x"}},       {"joined\\ word back\\\\slash", {"joined word", "back\\slash"}},
      {"a #comment", {"a"}},       {"a#not-comment", {"a#not-comment"}},
      {"keep\\x", {"keep\\x"}},
  };
  // Quotes can make an empty argument, a backslash stays when it escapes nothing special, as in
  // keep\x, and # starts a comment only at the start of an argument.
  for (const auto& c : cases) EXPECT_EQ(splitConfigArguments(c.value), c.arguments) << c.value;
}

TEST(SshConfigTest, ExportedHostsReadBackTheSame) {
  SshConfigHost web{
      .alias = "web server", .hostname = "web.example", .user = "deploy", .port = 2222};
  web.identityFiles = {"/home/ada/.ssh/id_ed25519", "/keys/with space"};
  // Chain and first hop must agree here, because reading derives proxyJump from the chain and the
  // comparison below covers both.
  web.proxyJumpChain = "jump1,jump2";
  web.proxyJump = "jump1";
  web.forwardAgent = false;
  web.serverAliveInterval = 30;
  web.environment = {{"LANG", "C.UTF-8"}, {"EMPTY", ""}};
  // The percent sign must be doubled when written, since reading turns %% into %; the round trip
  // checks both halves.
  web.remoteCommand = "date +%s; tmux attach";
  web.proxyCommand = "nc %h %p"; // never written
  // With the hostname equal to the alias no HostName line is written, and reading falls back to
  // the alias, so nothing is lost.
  const SshConfigHost same{.alias = "db", .hostname = "db"};
  web.user = "bob's \"ops\" \\team";
  const std::string text = exportSshConfig({web, same}, "Exported from Vesk.\n\nSecond line");
  EXPECT_TRUE(text.starts_with("# Exported from Vesk.\n#\n# Second line\n\nHost \"web server\"\n"))
      << text;
  EXPECT_EQ(text.find("HostName db"), std::string::npos) << "the hostname is the alias";
  EXPECT_EQ(text.find("ProxyCommand"), std::string::npos);
  Home home;
  const auto read = home.parse(text);
  ASSERT_EQ(read.size(), 2u);
  // ProxyCommand is the one field that does not survive the export; everything else must compare
  // equal.
  SshConfigHost expected = web;
  expected.proxyCommand.reset();
  EXPECT_EQ(read[0], expected);
  EXPECT_EQ(read[1], same);
}

TEST(SshConfigTest, ExportedValuesNeverStartALineOfTheirOwn) {
  SshConfigHost host{.alias = "web", .hostname = "web\nProxyCommand touch /tmp/owned"};
  host.remoteCommand = "ls\nProxyCommand touch /tmp/owned";
  host.environment = {{"A", "1\r\nLocalCommand x"}};
  const std::string text = exportSshConfig({host}, "header\nProxyCommand x");
  // Covers a break that puts the injected text at the start of a line and one that leaves it
  // indented like a real option.
  for (const char* option : {"\nProxyCommand", "\n  ProxyCommand", "\nLocalCommand"}) {
    EXPECT_EQ(text.find(option), std::string::npos) << text;
  }
  Home home;
  const auto read = home.parse(text);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].proxyCommand, std::nullopt);
  // The line break became a space, so the rest stays part of the command.
  EXPECT_EQ(read[0].remoteCommand, "ls ProxyCommand touch /tmp/owned");
}

} // namespace
} // namespace vesk
