/*
 * Turns the text of a known_hosts file into one entry per usable host name, and checks hashed
 * names against a known address. parseKnownHosts cuts the text into lines and fields, checks the
 * line's key once, then gives that key to the comma-separated names of the first field. Plain
 * names go through hostAndPort and hashed ones through hashedName, whose salt and digest stay in
 * the entry until hashedNameMatches recomputes the HMAC. What does not parse is dropped without an
 * error, so a bad line or name leaves the others in place.
 */
#include "app/core/ssh/known_hosts_file.h"

#include "app/core/crypto/base64.h"
#include "app/core/ssh/ssh_keys.h"

#include <glib.h>
#include <libssh/libssh.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <charconv>

namespace vesk {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isSpace(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !isSpace(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

// "[host]:port" or "[host]" as host and port; any other name as itself with port 22.
bool hostAndPort(std::string_view name, std::string& host, int& port) {
  port = 22;
  if (!name.starts_with('[')) {
    host = std::string(name);
    return true;
  }
  const std::size_t close = name.find(']');
  // close is 1 for "[]", an empty host, which is refused like a missing bracket.
  if (close == std::string_view::npos || close == 1) return false;
  host = std::string(name.substr(1, close - 1));
  const std::string_view rest = name.substr(close + 1);
  if (rest.empty()) return true;
  if (!rest.starts_with(':') || rest.size() == 1) return false;
  const std::string_view digits = rest.substr(1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars stops at the first character it cannot use, so end must also reach the end of the
  // text: "[a]:22x" reads 22 but is refused. A number too large for int sets error.
  return error == std::errc() && end == digits.data() + digits.size() && port >= 1 && port <= 65535;
}

// "|1|salt|hash" with both parts in base64; none for any other form.
std::optional<HashedHostName> hashedName(std::string_view name) {
  if (!name.starts_with("|1|")) return std::nullopt;
  const std::string_view rest = name.substr(3);
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> salt = fromBase64(rest.substr(0, bar));
  std::optional<std::vector<std::uint8_t>> digest = fromBase64(rest.substr(bar + 1));
  // An SHA-1 digest has 20 bytes, so a digest of another length could not match in
  // hashedNameMatches.
  if (!salt || !digest || salt->empty() || digest->size() != 20) return std::nullopt;
  return HashedHostName{std::move(*salt), std::move(*digest)};
}

// Whether the key field holds a whole public key of the named type.
bool isWholeKey(std::string_view type, std::string_view base64) {
  const enum ssh_keytypes_e known = ssh_key_type_from_name(std::string(type).c_str());
  if (known == SSH_KEYTYPE_UNKNOWN) return false;
  ssh_key key = nullptr;
  const int read = ssh_pki_import_pubkey_base64(std::string(base64).c_str(), known, &key);
  // key is still null after a failed import, which ssh_key_free accepts.
  ssh_key_free(key);
  return read == SSH_OK;
}

} // namespace

bool hashedNameMatches(const HashedHostName& name, const std::string& host, int port) {
  const std::string written = port == 22 ? host : "[" + host + "]:" + std::to_string(port);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha1(), name.salt.data(), static_cast<int>(name.salt.size()),
            reinterpret_cast<const unsigned char*>(written.data()), written.size(), digest,
            &length)) {
    return false;
  }
  // The lengths are compared first, because std::equal reads as many bytes from the local buffer
  // as name.digest holds.
  return length == name.digest.size() && std::equal(name.digest.begin(), name.digest.end(), digest);
}

std::vector<KnownHostEntry> parseKnownHosts(std::string_view text) {
  std::vector<KnownHostEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // For a last line without a newline this steps past the end of the text and ends the loop.
    start = end + 1;
    if (!g_utf8_validate(line.data(), line.size(), nullptr)) continue;
    const std::vector<std::string_view> fields = fieldsOf(line);
    // The three fields are names, key type and key; a trailing comment makes more fields, which
    // are ignored.
    if (fields.size() < 3 || fields[0].starts_with('#') || fields[0].starts_with('@')) continue;
    const std::optional<std::vector<std::uint8_t>> key = fromBase64(fields[2]);
    if (!key || !isWholeKey(fields[1], fields[2])) continue;
    const std::string fingerprint = fingerprintOfBlob(*key);
    std::size_t at = 0;
    // The comparison includes the end, so "a,b" ends with at = 4 after its last name, and "a,"
    // yields an empty name that is skipped below.
    while (at <= fields[0].size()) {
      std::size_t comma = fields[0].find(',', at);
      if (comma == std::string_view::npos) comma = fields[0].size();
      const std::string_view name = fields[0].substr(at, comma - at);
      // Moved on before the checks, as each continue below relies on it to reach the next name.
      at = comma + 1;
      KnownHostEntry entry{.keyType = std::string(fields[1]), .fingerprint = fingerprint};
      if (name.starts_with('|')) {
        entry.hashed = hashedName(name);
        if (entry.hashed) entries.push_back(std::move(entry));
        continue;
      }
      if (name.empty() || name.starts_with('!') ||
          name.find_first_of("*?") != std::string_view::npos) {
        continue;
      }
      if (hostAndPort(name, entry.host, entry.port)) entries.push_back(std::move(entry));
    }
  }
  return entries;
}

} // namespace vesk
