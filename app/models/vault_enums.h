#pragma once

#include "app/models/json_fields.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk {

enum class VaultItemKind { host, credential, sshKey, folder, knownHost, snippet };
enum class HostProtocol { ssh, mosh, telnet, serial };
enum class SshAuthMethod { password, publicKey, agent };
// "inline" is a C++ keyword, hence inlined.
enum class CredentialSource { inlined, vault };
enum class HostProxyKind { none, http, socks5 };

// Each enumeration's members in order with their wire texts, and the member that an unknown or
// missing text reads as.
template <typename E> struct WireNames;

template <> struct WireNames<VaultItemKind> {
  static constexpr std::array<std::pair<VaultItemKind, std::string_view>, 6> members{{
      {VaultItemKind::host, "host"},
      {VaultItemKind::credential, "credential"},
      {VaultItemKind::sshKey, "ssh_key"},
      {VaultItemKind::folder, "folder"},
      {VaultItemKind::knownHost, "known_host"},
      {VaultItemKind::snippet, "snippet"},
  }};
  static constexpr VaultItemKind fallback = VaultItemKind::snippet;
};

template <> struct WireNames<HostProtocol> {
  static constexpr std::array<std::pair<HostProtocol, std::string_view>, 4> members{{
      {HostProtocol::ssh, "ssh"},
      {HostProtocol::mosh, "mosh"},
      {HostProtocol::telnet, "telnet"},
      {HostProtocol::serial, "serial"},
  }};
  static constexpr HostProtocol fallback = HostProtocol::ssh;
};

template <> struct WireNames<SshAuthMethod> {
  static constexpr std::array<std::pair<SshAuthMethod, std::string_view>, 3> members{{
      {SshAuthMethod::password, "password"},
      {SshAuthMethod::publicKey, "public_key"},
      {SshAuthMethod::agent, "agent"},
  }};
  static constexpr SshAuthMethod fallback = SshAuthMethod::password;
};

template <> struct WireNames<CredentialSource> {
  static constexpr std::array<std::pair<CredentialSource, std::string_view>, 2> members{{
      {CredentialSource::inlined, "inline"},
      {CredentialSource::vault, "vault"},
  }};
  static constexpr CredentialSource fallback = CredentialSource::vault;
};

template <> struct WireNames<HostProxyKind> {
  static constexpr std::array<std::pair<HostProxyKind, std::string_view>, 3> members{{
      {HostProxyKind::none, "none"},
      {HostProxyKind::http, "http"},
      {HostProxyKind::socks5, "socks5"},
  }};
  static constexpr HostProxyKind fallback = HostProxyKind::none;
};

template <typename E> constexpr std::string_view toWire(E value) {
  for (const auto& [member, wire] : WireNames<E>::members) {
    if (member == value) return wire;
  }
  return toWire(WireNames<E>::fallback);
}

// The first member whose wire text equals text exactly; the fallback for anything else.
template <typename E> constexpr E fromWire(std::optional<std::string_view> text) {
  if (text) {
    for (const auto& [member, wire] : WireNames<E>::members) {
      if (wire == *text) return member;
    }
  }
  return WireNames<E>::fallback;
}

// Reads an enumeration stored under key; a missing or unknown text gives the fallback.
template <typename E> E readEnum(const Json& object, const char* key) {
  const std::optional<std::string> text = readOptionalText(object, key);
  return fromWire<E>(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

// "SSH", "Mosh", "Telnet", "Serial".
std::string_view label(HostProtocol protocol);

} // namespace vesk
