#pragma once

#include "server/sqlite_db.h"

#include <string>
#include <string_view>

namespace vesk::sync {

// A bearer token, refresh token or single-use token: 32 random bytes, base64url.
std::string newToken();
// A token in the same form from 32 bytes of a keyed hash.
std::string tokenFrom(const Blob& bytes);
// An account or session id: 16 random bytes, hex.
std::string newId();
// A six-digit e-mail code, leading zeros kept.
std::string newCode();
// What the database keeps of a random token: its SHA-256.
Blob digestOf(std::string_view token);
Blob randomSalt();
// Constant-time comparison.
bool sameBytes(const Blob& a, const Blob& b);

// The server's own key for keyed hashes of the authentication hashes and codes it stores. Made
// once, kept owner-only beside the database; never in the database, so a copy of that alone
// cannot test guesses.
class ServerKey {
public:
  // Reads the key file, creating it when it does not exist.
  explicit ServerKey(const std::string& path);
  // HMAC-SHA-256 under the key of salt followed by secret.
  Blob keyedHash(const Blob& salt, std::string_view secret) const;

private:
  Blob m_key;
};

} // namespace vesk::sync
