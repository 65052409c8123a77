// OpenSSH's client as the judge: what `ssh -G` resolves for each alias, against what Vesk reads
// from the same configuration and what it writes back.
#include "app/core/lower_case.h"
#include "app/core/ssh/local_ssh_config.h"
#include "app/core/ssh/ssh_config.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace vesk {
namespace {

using testing::ChildProcess;
using testing::TempDir;
using Texts = std::vector<std::string>;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Each option `ssh -G -F file alias` prints, with every value it has, in order.
std::map<std::string, Texts> sshResolves(const std::string& file, const std::string& alias) {
  ChildProcess ssh({"ssh", "-G", "-F", file, alias},
                   {.captureOutput = true, .silenceErrors = true});
  std::map<std::string, Texts> options;
  for (std::string line = ssh.readLine(); !line.empty(); line = ssh.readLine()) {
    const std::size_t space = line.find(' ');
    options[line.substr(0, space)].push_back(space == std::string::npos ? ""
                                                                        : line.substr(space + 1));
  }
  return options;
}

std::string homeExpanded(const std::string& path) {
  return path.starts_with("~/") ? g_get_home_dir() + path.substr(1) : path;
}

std::string single(const std::map<std::string, Texts>& options, const std::string& name) {
  const auto found = options.find(name);
  return found == options.end() ? "" : found->second.front();
}

// Compares one imported host with what OpenSSH resolves for its alias, for every field the
// import keeps. An unset field must be OpenSSH's default.
void expectSameAsOpenSsh(const SshConfigHost& host, const std::string& file) {
  SCOPED_TRACE(host.alias);
  const std::map<std::string, Texts> ssh = sshResolves(file, host.alias);
  ASSERT_FALSE(ssh.empty()) << "ssh -G printed nothing";
  // OpenSSH lower-cases the host name it prints; names compare without case.
  EXPECT_EQ(lowerCase(host.hostname), single(ssh, "hostname"));
  EXPECT_EQ(host.user.value_or(g_get_user_name()), single(ssh, "user"));
  EXPECT_EQ(std::to_string(host.port.value_or(22)), single(ssh, "port"));
  if (!host.identityFiles.empty()) { // otherwise OpenSSH lists its default files
    Texts files;
    // OpenSSH lists "none" and loads no file for it.
    for (const std::string& file : ssh.at("identityfile")) {
      if (file != "none") files.push_back(homeExpanded(file));
    }
    EXPECT_EQ(host.identityFiles, files);
  }
  EXPECT_EQ(host.proxyJumpChain.value_or(""), single(ssh, "proxyjump"));
  EXPECT_EQ(host.forwardAgent.value_or(false), single(ssh, "forwardagent") != "no");
  EXPECT_EQ(std::to_string(host.serverAliveInterval.value_or(0)),
            single(ssh, "serveraliveinterval"));
  Texts environment;
  for (const auto& [name, value] : host.environment) environment.push_back(name + "=" + value);
  const auto setEnv = ssh.find("setenv");
  EXPECT_EQ(environment, setEnv == ssh.end() ? Texts{} : setEnv->second);
  EXPECT_EQ(host.remoteCommand.value_or(""), single(ssh, "remotecommand"));
}

std::vector<SshConfigHost> parseFile(const std::string& text) {
  return parseSshConfig(text, localSshConfigFiles(g_get_home_dir()));
}

TEST(SshConfigOracleTest, ImportedHostsResolveAsOpenSshResolvesThem) {
  testing::requireProgram("ssh", "openssh-client");
  TempDir folder;
  const std::string confD = folder.file("conf.d");
  std::filesystem::create_directory(confD);
  writeFile(confD + "/20-beta.conf", "Host beta\n  Port 2022\n  User b\n");
  writeFile(confD + "/10-alpha.conf", "Host alpha\n  HostName %h.internal\n  User a\n");
  writeFile(confD + "/readme.txt", "Host ignored\n");
  const struct {
    const char* name;
    std::string text;
    Texts aliases;
  } cases[] = {
      {"globs, negation, first value wins across blocks",
       "Host web* !web-internal\n  User deploy\n  Port 2201\n"
       "Host web1 web2 web-internal\n  User other\n  Port 2202\n  ServerAliveInterval 20\n"
       "Host *\n  ForwardAgent yes\n  User everyone\n  ServerAliveInterval 60\n",
       {"web1", "web2", "web-internal"}},
      {"Include of a folder glob, and the lines after it",
       "Include " + confD + "/*.conf\nHost after\n  HostName after.example\n  Port 2300\n",
       {"alpha", "beta", "after"}},
      {"%h, ~ and repeated identity files",
       "Host db\n  HostName %h.example.org\n  IdentityFile ~/.ssh/id_db\n"
       "  IdentityFile none\n  IdentityFile \"/keys/with space\"\nHost d*\n"
       "  IdentityFile ~/.ssh/id_db\n  IdentityFile /keys/other\n",
       {"db"}},
      {"ProxyJump chains and none",
       "Host inner\n  ProxyJump hop1,hop2:2222\n"
       "Host hop1\n  HostName 192.0.2.1\n  ProxyJump none\nHost *\n  ProxyJump hop9\n",
       {"inner", "hop1"}},
      {"SetEnv, agent socket, RemoteCommand",
       "Host env\n  SetEnv LANG=C.UTF-8 \"GREETING=hello world\" EMPTY=\n"
       "  ForwardAgent /tmp/agent.sock\n  ServerAliveInterval 0\n"
       "  RemoteCommand tmux new -A -s main\n",
       {"env"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.file("config");
    writeFile(file, c.text);
    const std::vector<SshConfigHost> hosts = parseFile(c.text);
    Texts aliases;
    for (const SshConfigHost& host : hosts) aliases.push_back(host.alias);
    EXPECT_EQ(aliases, c.aliases);
    for (const SshConfigHost& host : hosts) expectSameAsOpenSsh(host, file);
  }
}

// Where Vesk reads a configuration differently from OpenSSH, on purpose.
TEST(SshConfigOracleTest, DeliberateDifferences) {
  testing::requireProgram("ssh", "openssh-client");
  TempDir folder;
  const std::string file = folder.file("config");
  // Every SetEnv line adds the names it has not seen; OpenSSH keeps only the first SetEnv line.
  writeFile(file, "Host env\n  SetEnv A=1 B=2\n  SetEnv A=3 C=4\n");
  const std::vector<SshConfigHost> env =
      parseFile("Host env\n  SetEnv A=1 B=2\n  SetEnv A=3 C=4\n");
  EXPECT_EQ(sshResolves(file, "env").at("setenv"), (Texts{"A=1", "B=2"}));
  EXPECT_EQ(env.at(0).environment,
            (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B", "2"}, {"C", "4"}}));
  // A Host block in a file included from inside a Host block applies by its own patterns;
  // OpenSSH reads such a file only for hosts the enclosing block matches.
  writeFile(folder.file("inner"), "Host a\n  Port 2201\n");
  const std::string text = "Host other\n  Include " + folder.file("inner") + "\n";
  writeFile(file, text);
  const std::vector<SshConfigHost> nested = parseFile(text);
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[1].port, 2201);
  EXPECT_EQ(single(sshResolves(file, "a"), "port"), "22");
}

TEST(SshConfigOracleTest, ExportedHostsResolveToTheirValues) {
  testing::requireProgram("ssh", "openssh-client");
  std::vector<SshConfigHost> hosts(4);
  hosts[0] = {.alias = "web", .hostname = "web.example", .user = "deploy", .port = 2222};
  hosts[0].forwardAgent = true;
  hosts[0].serverAliveInterval = 15;
  hosts[0].environment = {{"LANG", "C.UTF-8"}, {"GREETING", "hello world"}};
  hosts[0].remoteCommand = "tmux new -A -s main";
  hosts[1] = {.alias = "db-main", .hostname = "10.0.0.5", .user = "postgres"};
  hosts[1].proxyJump = "web";
  hosts[2] = {.alias = "web-2", .hostname = "fe80::1%lo"}; // "%" is OpenSSH's token sign
  hosts[3] = {.alias = "quoting", .hostname = "hash.example", .user = "bob's#b\\c\"d"};
  hosts[3].remoteCommand = "date +%s";
  TempDir folder;
  const std::string file = folder.file("vesk_config");
  writeFile(file, exportSshConfig(hosts, "Exported from Vesk on 2026-12-18."));
  for (SshConfigHost host : hosts) {
    host.proxyJumpChain = host.proxyJump; // what OpenSSH prints is the whole chain
    expectSameAsOpenSsh(host, file);
  }
}

} // namespace
} // namespace vesk
