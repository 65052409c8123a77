#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// One concrete host alias of an OpenSSH client configuration, with the options that apply to it
// resolved as the OpenSSH client resolves them (first value wins, Host patterns, Include).
struct SshConfigHost {
  std::string alias;
  std::string hostname; // HostName with %h expanded; the alias when absent
  std::optional<std::string> user;
  std::optional<int> port;
  std::vector<std::string> identityFiles; // home-expanded, in order, without repeats
  std::optional<std::string> certificateFile;
  std::optional<std::string> proxyJump;      // the first hop
  std::optional<std::string> proxyJumpChain; // the whole first argument
  std::optional<bool> forwardAgent;
  std::optional<int> serverAliveInterval;
  std::vector<std::pair<std::string, std::string>> environment; // SetEnv, first value per name
  std::optional<std::string> proxyCommand;
  std::optional<std::string> remoteCommand;

  bool operator==(const SshConfigHost&) const = default;
};

// What parsing reads besides the text: a file's text (none when it cannot be read: it is then
// skipped) and a folder's names (none when it cannot be listed).
struct SshConfigFiles {
  std::string home;
  std::function<std::optional<std::string>(const std::string& path)> readFile;
  std::function<std::optional<std::vector<std::string>>(const std::string& folder)> listFolder;
};

// Bounds for hostile files: a longer line, or one that is not UTF-8, is skipped (when it opens a
// Host or Match block, so is everything up to the next block). Includes nest at most
// kMostIncludeDepth deep, a file being read is not included again inside itself, at most
// kMostIncludedFiles are read, holding at most kMostConfigBytes in all. Reading stops at
// kMostConfigBlocks blocks, and at most kMostConfigHosts hosts are answered.
inline constexpr std::size_t kMostConfigLine = 64 * 1024;
inline constexpr int kMostIncludeDepth = 16;
inline constexpr std::size_t kMostIncludedFiles = 1024;
inline constexpr std::size_t kMostConfigBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMostConfigBlocks = 20000;
inline constexpr std::size_t kMostConfigHosts = 10000;

// The hosts of a configuration, one per concrete alias, in the order the aliases first appear.
std::vector<SshConfigHost> parseSshConfig(const std::string& text, const SshConfigFiles& files);

// The hosts as a configuration OpenSSH reads (LF line ends), after the header's lines as
// comments. ProxyCommand is never written, and a value never spans lines: control characters
// in it are written as spaces.
std::string exportSshConfig(const std::vector<SshConfigHost>& hosts, const std::string& header);

// The arguments of an option's value as OpenSSH splits them (quotes, backslashes, comments).
std::vector<std::string> splitConfigArguments(std::string_view value);

} // namespace vesk
