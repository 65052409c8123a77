#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A host name written hashed ("|1|salt|hash"): HMAC-SHA1 of the name under the salt.
struct HashedHostName {
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> digest;
  bool operator==(const HashedHostName&) const = default;
};

// One host name and key of a known_hosts file. A hashed name leaves host empty until it is
// matched against a known address (hashedNameMatches).
struct KnownHostEntry {
  std::string host;
  int port = 22;
  std::string keyType;
  std::string fingerprint; // "SHA256:..."
  std::optional<HashedHostName> hashed;
  bool operator==(const KnownHostEntry&) const = default;
};

// The entries of a known_hosts file: one per plain or hashed host name of each line
// ("[host]:port" gives that port). Comments, marker lines ("@cert-authority", "@revoked"),
// negated and wildcard names, lines that are not UTF-8, and lines whose key is not a whole
// public key of the named type are skipped.
std::vector<KnownHostEntry> parseKnownHosts(std::string_view text);

// Whether a hashed name stands for host on port, as OpenSSH writes it ("host", or "[host]:port"
// for a port other than 22).
bool hashedNameMatches(const HashedHostName& name, const std::string& host, int port);

} // namespace vesk
