/*
 * Defines the enumerations used in vault records and pairs each enumerator with the text stored
 * for it. The stored texts are independent of the C++ names: an enumerator can be renamed freely,
 * but changing a text makes records already stored read as the fallback.
 */
#pragma once

#include "app/core/wire_names.h"
#include "app/models/json_fields.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk {

// A new enumerator also needs a pair in the matching WireNames below, with the array size raised
// to fit.
enum class VaultItemKind { host, credential, sshKey, folder, knownHost, snippet };
enum class HostProtocol { ssh, mosh, telnet, serial };
enum class SshAuthMethod { password, publicKey, agent };
// "inline" is a C++ keyword, hence inlined.
enum class CredentialSource { inlined, vault };
enum class HostProxyKind { none, http, socks5 };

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
  // HostPayload::toJson leaves the protocol out when it is SSH, so changing this fallback would
  // change how those records read.
  static constexpr HostProtocol fallback = HostProtocol::ssh;
};

template <> struct WireNames<SshAuthMethod> {
  static constexpr std::array<std::pair<SshAuthMethod, std::string_view>, 3> members{{
      {SshAuthMethod::password, "password"},
      {SshAuthMethod::publicKey, "public_key"},
      {SshAuthMethod::agent, "agent"},
  }};
  // The same as the member default in HostPayload, as are the protocol and credential source
  // fallbacks.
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
  // With none, an unknown proxy kind leaves HostProxy::isSet() false.
  static constexpr HostProxyKind fallback = HostProxyKind::none;
};

// "SSH", "Mosh", "Telnet", "Serial".
std::string_view label(HostProtocol protocol);

} // namespace vesk
