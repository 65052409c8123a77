#pragma once

#include "server/sqlite_db.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::sync {

struct Account {
  std::string id;
  std::string email;
  Blob authSalt;
  Blob authHash;   // keyed hash of the client's authentication hash
  std::string kdf; // the client's parameters, JSON text, kept as given
  std::string kdfSalt;
  std::string protectedVaultKey;
  std::string protectedPrivateKey;
  std::string publicKey;
  std::int64_t revision = 0;
};

struct Session {
  std::string id;
  std::string accountId;
  std::string deviceId;
  std::string deviceName;
  std::string platform;
  std::int64_t createdAt = 0;
  std::int64_t lastSeenAt = 0;
  std::int64_t accessExpiresAt = 0;
};

struct SpentRefresh {
  Blob hash;
  std::string sessionId;
  std::int64_t spentAt = 0;
  Blob rotationSalt;     // what the tokens it was exchanged for were derived with
  bool replayed = false; // its exchange was answered a second time
};

struct StoredItem {
  std::string id;
  std::string ciphertext;
  std::int64_t rev = 0;
  bool deleted = false;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
};

struct PushedItem {
  std::string id;
  std::string ciphertext;
  bool deleted = false;
};

class StorageFull : public std::runtime_error {
public:
  StorageFull() : std::runtime_error("the account's storage is full") {}
};

struct EmailCode {
  Blob salt;
  Blob hash;
  std::int64_t expiresAt = 0;
  std::int64_t attempts = 0;
};

// Everything the server keeps, in one SQLite file. Times are milliseconds since the epoch.
class SyncStore {
public:
  explicit SyncStore(const std::string& path);

  std::optional<Account> accountByEmail(const std::string& email);
  std::optional<Account> account(const std::string& id);
  void createAccount(const Account& account);
  void replaceAccountKeys(const Account& account);
  void deleteAccount(const std::string& id);

  // A device has one session per account: an older one of the same device is replaced.
  void createSession(const Session& session, const Blob& accessHash, const Blob& refreshHash);
  std::optional<Session> sessionByAccess(const Blob& accessHash);
  std::optional<Session> sessionByRefresh(const Blob& refreshHash);
  // A refresh token already exchanged once: its session, and when.
  std::optional<SpentRefresh> spentRefresh(const Blob& refreshHash);
  // Spends a refresh token: its session takes the new token hashes, and the time it was spent
  // becomes the session's last use.
  void rotateTokens(const SpentRefresh& spent, const Blob& accessHash, const Blob& refreshHash,
                    std::int64_t accessExpiresAt);
  void markReplayed(const Blob& refreshHash);
  void touchSession(const std::string& sessionId, std::int64_t now);
  std::vector<Session> sessions(const std::string& accountId);
  // False when the account has no such session.
  bool deleteSession(const std::string& accountId, const std::string& sessionId);
  void endSession(const std::string& sessionId);
  void deleteOtherSessions(const std::string& accountId, const std::string& keptSessionId);

  // Items with a revision in (after, upTo], in revision order, until their ciphertexts and ids
  // reach `bytes` (at least one when there is one).
  std::vector<StoredItem> itemsPage(const std::string& accountId, std::int64_t after,
                                    std::int64_t upTo, std::size_t bytes);
  // Stores a batch in one transaction, on disk before it returns; each item takes the next
  // revision. Gives the revisions in the batch's order. StorageFull when the account's
  // ciphertexts would grow beyond storageLimit bytes.
  std::vector<std::int64_t> pushItems(const std::string& accountId,
                                      const std::vector<PushedItem>& items, std::int64_t now,
                                      std::int64_t storageLimit);

  void putCode(const std::string& email, const std::string& purpose, const EmailCode& code);
  std::optional<EmailCode> code(const std::string& email, const std::string& purpose);
  void countWrongCode(const std::string& email, const std::string& purpose);
  void deleteCode(const std::string& email, const std::string& purpose);

  void putVerification(const Blob& tokenHash, const std::string& email, const std::string& purpose,
                       std::int64_t expiresAt);
  // Spends a verification token; true when it was valid for that e-mail and purpose.
  bool spendVerification(const Blob& tokenHash, const std::string& email,
                         const std::string& purpose, std::int64_t now);

  // Removes the codes and tokens that have expired.
  void deleteExpired(std::int64_t now);

  // Marks a visit of the human-check page as used; false when it already was.
  bool spendHumanVisit(const Blob& visitHash, std::int64_t expiresAt);
  void putHumanToken(const Blob& tokenHash, std::int64_t expiresAt);
  bool spendHumanToken(const Blob& tokenHash, std::int64_t now);

private:
  Database m_db;
};

} // namespace vesk::sync
