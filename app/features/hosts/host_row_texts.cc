/*
 * Turns a host into the words and icon name its row shows, without touching any widget. Empty
 * parts drop out, so a host with no detected system leaves no stray separator.
 */
#include "app/features/hosts/host_row_texts.h"

namespace vesk {
namespace {

// Joining "a", "" and "c" with ", " gives "a, c".
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// The desktop theme's icons closest to a cable, a network and a branching route.
std::string fallbackIconOf(const HostPayload& host) {
  // The protocol is checked before the jump host, so a Telnet host that has a jump host set still
  // gets the Telnet icon.
  if (host.protocol == HostProtocol::serial) return "network-wired-symbolic";
  if (host.protocol == HostProtocol::telnet) return "network-workgroup-symbolic";
  if (host.jumpHostId) return "go-jump-symbolic";
  return "network-server-symbolic";
}

} // namespace

HostRowTexts hostRowTexts(const HostPayload& host) {
  const std::string target = host.target();
  const bool mosh = host.protocol == HostProtocol::mosh;
  return HostRowTexts{
      .title = host.name,
      .subtitle = joined({target, mosh ? "Mosh" : "", host.osName}, "  \u00B7  "),
      .semanticLabel = joined({host.name, target, host.osName}, ", "),
      .fallbackIcon = fallbackIconOf(host),
      .offersFiles = host.protocol == HostProtocol::ssh || mosh,
  };
}

} // namespace vesk
