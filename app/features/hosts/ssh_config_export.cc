/*
 * Turns the vault's SSH hosts into OpenSSH configuration entries and lets the person save them as
 * a file. exportedHosts() first gives each host a unique alias made from its name or hostname,
 * then writes the entries, using those aliases for jump hosts. exportSshConfigFile() takes that
 * list, asks for a place to save the text and reports success or failure in a notice.
 */
#include "app/features/hosts/ssh_config_export.h"

#include "app/core/failure.h"
#include "app/core/home_folder.h"
#include "app/core/local_time_text.h"
#include "app/core/lower_case.h"
#include "app/core/trimmed.h"
#include "app/design/overlays.h"
#include "app/features/hosts/host_form.h"
#include "app/features/shell/save_file.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

namespace vesk {
namespace {

// What an alias keeps: letters, digits, ".", "_", "-" and any character beyond ASCII. Anything
// else could make it a pattern ("*", "?", "!"), a jump chain or user (",", "@", ":"), a token
// ("%"), or a host name OpenSSH's client refuses (quotes, a shell's own characters).
bool keptInAlias(char c) {
  // The cast keeps std::isalnum() defined, as a plain char may be negative. Bytes from 0x80 up are
  // all kept, so a UTF-8 character is never cut apart.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || std::isalnum(byte) || c == '.' || c == '_' || c == '-';
}

// text with every run of characters an alias does not keep made one "-", without a leading "-".
std::string aliasOf(const std::string& text) {
  // "*Web (eu)!" first becomes "-Web-eu-" and is returned as "Web-eu-". A "-" in the text is
  // itself kept and ends a run, so "a - b" gives "a---b".
  std::string alias;
  bool inRun = false;
  for (const char c : text) {
    if (!keptInAlias(c)) {
      if (!inRun) alias += '-';
      inRun = true;
    } else {
      alias += c;
      inRun = false;
    }
  }
  // A leading "-" would make ssh read the alias as an option. Text such as "***" leaves nothing
  // but "-", so everything is erased and aliasBase() tries its next source.
  alias.erase(0, alias.find_first_not_of('-'));
  return alias;
}

// The host's name trimmed as an alias; else its hostname as one; else "host".
std::string aliasBase(const HostPayload& host) {
  for (const std::string& text : {trimmed(host.name), host.hostname}) {
    if (std::string alias = aliasOf(text); !alias.empty()) return alias;
  }
  return "host";
}

} // namespace

std::vector<SshConfigHost> exportedHosts(const std::vector<VaultItem>& hosts) {
  std::map<std::string, std::string> aliasOf; // item id → alias
  std::set<std::string> taken;                // aliases in lower case
  std::vector<const VaultItem*> exported;
  for (const VaultItem& item : hosts) {
    // Each item has to hold a HostPayload; std::get throws for any other payload.
    const auto& host = std::get<HostPayload>(item.payload);
    if (!signsInOverSsh(host.protocol)) continue;
    const std::string base = aliasBase(host);
    std::string alias = base;
    // Hosts named "web", "Web" and "web" become "web", "Web-2" and "web-3": the comparison is in
    // lower case, while the written alias keeps its own case.
    for (int n = 2; taken.contains(lowerCase(alias)); ++n) alias = base + "-" + std::to_string(n);
    taken.insert(lowerCase(alias));
    aliasOf[item.id] = alias;
    exported.push_back(&item);
  }
  // A second pass is needed because a jump host may stand later in the list than the host that
  // uses it, so all aliases have to exist first.
  std::vector<SshConfigHost> result;
  for (const VaultItem* item : exported) {
    const auto& host = std::get<HostPayload>(item->payload);
    SshConfigHost written{.alias = aliasOf.at(item->id), .hostname = host.hostname};
    if (!host.username.empty()) written.user = host.username;
    // Values equal to ssh's defaults, such as port 22, are left unset.
    if (host.port != 22) written.port = host.port;
    if (host.jumpHostId) {
      const auto jump = aliasOf.find(*host.jumpHostId);
      if (jump != aliasOf.end()) written.proxyJump = jump->second;
    }
    if (host.forwardAgent) written.forwardAgent = true;
    if (host.keepAliveSeconds != 0) written.serverAliveInterval = host.keepAliveSeconds;
    written.environment = host.environment;
    if (!host.startupCommand.empty()) written.remoteCommand = host.startupCommand;
    result.push_back(std::move(written));
  }
  return result;
}

Task<void> exportSshConfigFile(Gtk::Widget& context, VaultRepository& vault,
                               PlatformRegistry& platform) {
  // The entries are copies made before the wait below, so a vault change while the person picks a
  // file does not affect them. The context widget is used after that wait and has to live until
  // the task ends.
  const std::vector<SshConfigHost> hosts = exportedHosts(vault.hosts().value());
  if (hosts.empty()) {
    design::showGSnack(context, "There are no SSH hosts to export.");
    co_return;
  }
  FileChooser* chooser = platform.fileChooser();
  if (!chooser) co_return;
  const auto today = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::string header = "Exported from Vesk on " + localTimeText(today, "%Y-%m-%d") +
                             ".\nPrivate keys stay in the Vesk vault and are not written here.";
  const std::optional<std::string> home = homeFolder();
  std::string title = "Export to SSH config";
  std::string name = "vesk_config";
  std::string text = exportSshConfig(hosts, header);
  std::string folder = home ? *home + "/.ssh" : "";
  try {
    const std::optional<std::string> saved = co_await saveFile(
        *chooser, std::move(title), std::move(name), std::move(text), std::move(folder));
    if (!saved) co_return;
    const std::size_t count = hosts.size();
    // Only the file name is given, as ssh looks up a relative Include in a user's configuration
    // under ~/.ssh, the folder proposed above.
    design::showGSnack(context,
                       "Exported " + std::to_string(count) + " host" + (count == 1 ? "" : "s") +
                           ". Add \"Include " + std::filesystem::path(*saved).filename().string() +
                           "\" to ~/.ssh/config to use them.",
                       design::GTone::success);
  } catch (const std::exception& failure) {
    design::showGSnack(context, userMessage(failure), design::GTone::danger);
  }
}

} // namespace vesk
