#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// One host name and key of a known_hosts file.
struct KnownHostEntry {
  std::string host;
  int port = 22;
  std::string keyType;
  std::string fingerprint; // "SHA256:..."
  bool operator==(const KnownHostEntry&) const = default;
};

// The entries of a known_hosts file: one per plain host name of each line ("[host]:port" gives
// that port). Comments, marker lines ("@cert-authority", "@revoked"), hashed, negated and
// wildcard names, and lines whose key does not decode are skipped.
std::vector<KnownHostEntry> parseKnownHosts(std::string_view text);

} // namespace vesk
