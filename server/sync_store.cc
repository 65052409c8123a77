/*
 * Persists accounts, sessions, encrypted items and short-lived codes and tokens through prepared
 * statements on one shared Database. Opening the store creates absent tables and then absent
 * columns, so the queries can count on the full schema. Tokens arrive here already hashed, and a
 * lookup is an exact match on the hash. Items travel by revision: pushItems raises the account's
 * counter and stamps each row with it, and itemsPage reads rows back by a range of that counter.
 * Lookups return expiry times for the caller to judge, while the methods that redeem a token
 * compare the expiry inside the DELETE itself.
 */
#include "server/sync_store.h"

namespace vesk::sync {
namespace {

// Each statement has IF NOT EXISTS, so a table that is already there keeps its old shape. A column
// added here must therefore also be added in addMissingColumns. Deleting an account cascades to
// its sessions and items, and deleting a session cascades to its spent refresh tokens; SQLite does
// this only while foreign key enforcement is on for the connection.
constexpr char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  auth_salt BLOB NOT NULL,
  auth_hash BLOB NOT NULL,
  kdf TEXT NOT NULL,
  kdf_salt TEXT NOT NULL,
  protected_vault_key TEXT NOT NULL,
  protected_private_key TEXT NOT NULL,
  public_key TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0,
  stored_bytes INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  device_name TEXT NOT NULL,
  platform TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL,
  access_hash BLOB NOT NULL UNIQUE,
  access_expires_at INTEGER NOT NULL,
  refresh_hash BLOB NOT NULL UNIQUE
);
CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(account_id);
CREATE TABLE IF NOT EXISTS spent_refresh_tokens (
  hash BLOB PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  spent_at INTEGER NOT NULL DEFAULT 0,
  rotation_salt BLOB NOT NULL DEFAULT x'',
  replayed INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS items (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  ciphertext TEXT NOT NULL,
  rev INTEGER NOT NULL,
  deleted INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, id)
);
CREATE INDEX IF NOT EXISTS items_by_revision ON items(account_id, rev);
CREATE TABLE IF NOT EXISTS email_codes (
  email TEXT NOT NULL COLLATE NOCASE,
  purpose TEXT NOT NULL,
  salt BLOB NOT NULL,
  hash BLOB NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (email, purpose)
);
CREATE TABLE IF NOT EXISTS verification_tokens (
  hash BLOB PRIMARY KEY,
  email TEXT NOT NULL COLLATE NOCASE,
  purpose TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS human_tokens (
  hash BLOB PRIMARY KEY,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS spent_human_visits (
  hash BLOB PRIMARY KEY,
  expires_at INTEGER NOT NULL
);
)";

// What an item costs its account's storage: its ciphertext and id, and a row's overhead, so that
// empty items are not free.
constexpr std::int64_t kRowOverhead = 64;
// The casts make length() count bytes: on TEXT it counts characters, so "é" would be 1 instead of
// 2 in a UTF-8 database. A ciphertext of 100 bytes with an id of 36 comes to 100 + 36 + 64 = 200.
constexpr char kStoredSize[] =
    "length(CAST(ciphertext AS BLOB)) + length(CAST(id AS BLOB)) + 64"; // 64: kRowOverhead

// The order is a contract: accountFrom reads these columns by position and createAccount binds its
// values in the same order, so a change here must be made in both. stored_bytes is left out, which
// lets a new account start at the column's default of 0.
constexpr char kAccountColumns[] =
    "id, email, auth_salt, auth_hash, kdf, kdf_salt, protected_vault_key, "
    "protected_private_key, public_key, revision";
// sessionFrom reads these by position and createSession binds them as 1 to 8. The two token hashes
// are left out, so a Session never carries them; createSession appends them as 9 and 10.
constexpr char kSessionColumns[] =
    "id, account_id, device_id, device_name, platform, created_at, last_seen_at, "
    "access_expires_at";

// The row must come from a query that selects kAccountColumns, and next() must have returned true
// for it.
Account accountFrom(const Statement& row) {
  return Account{.id = row.text(0),
                 .email = row.text(1),
                 .authSalt = row.blob(2),
                 .authHash = row.blob(3),
                 .kdf = row.text(4),
                 .kdfSalt = row.text(5),
                 .protectedVaultKey = row.text(6),
                 .protectedPrivateKey = row.text(7),
                 .publicKey = row.text(8),
                 .revision = row.integer(9)};
}

Session sessionFrom(const Statement& row) {
  return Session{.id = row.text(0),
                 .accountId = row.text(1),
                 .deviceId = row.text(2),
                 .deviceName = row.text(3),
                 .platform = row.text(4),
                 .createdAt = row.integer(5),
                 .lastSeenAt = row.integer(6),
                 .accessExpiresAt = row.integer(7)};
}

// Steps once and turns "no row" into nullopt. One step is enough because the callers filter on id
// or email, and both are unique.
std::optional<Account> oneAccount(Statement& statement) {
  if (!statement.next()) return std::nullopt;
  return accountFrom(statement);
}

std::optional<Session> oneSession(Statement& statement) {
  if (!statement.next()) return std::nullopt;
  return sessionFrom(statement);
}

bool hasColumn(Database& db, const std::string& table, const std::string& column) {
  Statement columns = db.prepare("SELECT name FROM pragma_table_info('" + table + "')");
  while (columns.next()) {
    if (columns.text(0) == column) return true;
  }
  return false;
}

// What databases made by earlier versions lack, added in one step each.
void addMissingColumns(Database& db) {
  // One column stands for all three: they are added in a single transaction, so finding spent_at
  // means the other two are there as well. Tokens spent before the upgrade read as spent at 0.
  if (!hasColumn(db, "spent_refresh_tokens", "spent_at")) { // how and when a token was exchanged
    Transaction transaction(db);
    db.execute("ALTER TABLE spent_refresh_tokens ADD COLUMN spent_at INTEGER NOT NULL DEFAULT 0;"
               "ALTER TABLE spent_refresh_tokens ADD COLUMN rotation_salt BLOB NOT NULL DEFAULT "
               "x'';"
               "ALTER TABLE spent_refresh_tokens ADD COLUMN replayed INTEGER NOT NULL DEFAULT 0;");
    transaction.commit();
  }
  // The new column and its first totals must commit together. If the column were committed alone
  // and the process then stopped, the next start would find the column, skip this block and leave
  // every total at 0.
  if (!hasColumn(db, "accounts", "stored_bytes")) { // the bytes of an account's ciphertexts
    Transaction transaction(db);
    // An account without items has a sum of NULL, which the NOT NULL column would refuse; coalesce
    // makes it 0.
    db.execute(
        std::string("ALTER TABLE accounts ADD COLUMN stored_bytes INTEGER NOT NULL DEFAULT 0;"
                    "UPDATE accounts SET stored_bytes = (SELECT coalesce(sum(") +
        kStoredSize + "), 0) FROM items WHERE items.account_id = accounts.id);");
    transaction.commit();
  }
}

// Reads by position, in the column order of the SELECT in itemsPage.
StoredItem itemFrom(const Statement& row) {
  return StoredItem{.id = row.text(0),
                    .ciphertext = row.text(1),
                    .rev = row.integer(2),
                    .deleted = row.integer(3) != 0,
                    .createdAt = row.integer(4),
                    .updatedAt = row.integer(5)};
}

} // namespace

// The schema comes first because the column checks need the tables to exist. On a new database
// they find every column in place and change nothing.
SyncStore::SyncStore(const std::string& path) : m_db(path) {
  m_db.execute(kSchema);
  addMissingColumns(m_db);
}

std::optional<Account> SyncStore::accountByEmail(const std::string& email) {
  Statement statement =
      m_db.prepare(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE email = ?");
  statement.bind(1, email);
  return oneAccount(statement);
}

std::optional<Account> SyncStore::account(const std::string& id) {
  Statement statement =
      m_db.prepare(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?");
  statement.bind(1, id);
  return oneAccount(statement);
}

// The table's constraints refuse a second account with the same id, or with the same e-mail in
// another ASCII case.
void SyncStore::createAccount(const Account& account) {
  m_db.prepare(std::string("INSERT INTO accounts (") + kAccountColumns +
               ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, account.id)
      .bind(2, account.email)
      .bind(3, account.authSalt)
      .bind(4, account.authHash)
      .bind(5, account.kdf)
      .bind(6, account.kdfSalt)
      .bind(7, account.protectedVaultKey)
      .bind(8, account.protectedPrivateKey)
      .bind(9, account.publicKey)
      .bind(10, account.revision)
      .run();
}

// Replaces the authentication and key-wrapping fields in one statement, so no reader sees a new
// salt beside an old hash. The public key, e-mail and revision stay as they are, whatever the
// given account holds for them. An unknown id matches no row and changes nothing.
void SyncStore::replaceAccountKeys(const Account& account) {
  m_db.prepare("UPDATE accounts SET auth_salt = ?, auth_hash = ?, kdf = ?, kdf_salt = ?, "
               "protected_vault_key = ?, protected_private_key = ? WHERE id = ?")
      .bind(1, account.authSalt)
      .bind(2, account.authHash)
      .bind(3, account.kdf)
      .bind(4, account.kdfSalt)
      .bind(5, account.protectedVaultKey)
      .bind(6, account.protectedPrivateKey)
      .bind(7, account.id)
      .run();
}

// The one DELETE relies on the schema's cascades for sessions, spent refresh tokens and items.
// Codes and verification tokens are keyed by e-mail, not by account, so they remain until they are
// spent, deleted or expired.
void SyncStore::deleteAccount(const std::string& id) {
  m_db.prepare("DELETE FROM accounts WHERE id = ?").bind(1, id).run();
}

void SyncStore::createSession(const Session& session, const Blob& accessHash,
                              const Blob& refreshHash) {
  // Removing the old session and adding the new one commit together, so a device does not lose its
  // session to an insert that fails. Spent refresh tokens of the old session go with it by
  // cascade.
  Transaction transaction(m_db);
  m_db.prepare("DELETE FROM sessions WHERE account_id = ? AND device_id = ?")
      .bind(1, session.accountId)
      .bind(2, session.deviceId)
      .run();
  m_db.prepare(std::string("INSERT INTO sessions (") + kSessionColumns +
               ", access_hash, refresh_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, session.id)
      .bind(2, session.accountId)
      .bind(3, session.deviceId)
      .bind(4, session.deviceName)
      .bind(5, session.platform)
      .bind(6, session.createdAt)
      .bind(7, session.lastSeenAt)
      .bind(8, session.accessExpiresAt)
      .bind(9, accessHash)
      .bind(10, refreshHash)
      .run();
  transaction.commit();
}

// Finds the session even when its access token has expired; the caller must compare
// accessExpiresAt with the present time.
std::optional<Session> SyncStore::sessionByAccess(const Blob& accessHash) {
  Statement statement = m_db.prepare(std::string("SELECT ") + kSessionColumns +
                                     " FROM sessions WHERE access_hash = ?");
  statement.bind(1, accessHash);
  return oneSession(statement);
}

// Matches the session's current refresh token. Once rotateTokens has replaced a token, its hash is
// found through spentRefresh instead.
std::optional<Session> SyncStore::sessionByRefresh(const Blob& refreshHash) {
  Statement statement = m_db.prepare(std::string("SELECT ") + kSessionColumns +
                                     " FROM sessions WHERE refresh_hash = ?");
  statement.bind(1, refreshHash);
  return oneSession(statement);
}

// Gives nullopt for a hash that was never exchanged, and also for one whose session has since been
// deleted, because the cascade removes the record along with the session.
std::optional<SpentRefresh> SyncStore::spentRefresh(const Blob& refreshHash) {
  Statement statement =
      m_db.prepare("SELECT session_id, spent_at, rotation_salt, replayed FROM spent_refresh_tokens "
                   "WHERE hash = ?");
  statement.bind(1, refreshHash);
  if (!statement.next()) return std::nullopt;
  return SpentRefresh{.hash = refreshHash,
                      .sessionId = statement.text(0),
                      .spentAt = statement.integer(1),
                      .rotationSalt = statement.blob(2),
                      .replayed = statement.integer(3) != 0};
}

void SyncStore::rotateTokens(const SpentRefresh& spent, const Blob& accessHash,
                             const Blob& refreshHash, std::int64_t accessExpiresAt) {
  // The record of the old token and the new hashes must land together. With just the first, the
  // session would still hold a token marked as spent; with just the second, a reuse of the old
  // token could not be recognised.
  Transaction transaction(m_db);
  // The hash is the primary key, so a second exchange of the same token fails here, before the
  // session is touched. replayed is not listed and starts at 0 until markReplayed sets it.
  m_db.prepare("INSERT INTO spent_refresh_tokens (hash, session_id, spent_at, rotation_salt) "
               "VALUES (?, ?, ?, ?)")
      .bind(1, spent.hash)
      .bind(2, spent.sessionId)
      .bind(3, spent.spentAt)
      .bind(4, spent.rotationSalt)
      .run();
  // Overwriting both hashes ends the old access token at once, even if it had time left, since
  // sessionByAccess no longer finds it.
  m_db.prepare("UPDATE sessions SET access_hash = ?, refresh_hash = ?, access_expires_at = ?, "
               "last_seen_at = ? WHERE id = ?")
      .bind(1, accessHash)
      .bind(2, refreshHash)
      .bind(3, accessExpiresAt)
      .bind(4, spent.spentAt)
      .bind(5, spent.sessionId)
      .run();
  transaction.commit();
}

void SyncStore::markReplayed(const Blob& refreshHash) {
  m_db.prepare("UPDATE spent_refresh_tokens SET replayed = 1 WHERE hash = ?")
      .bind(1, refreshHash)
      .run();
}

void SyncStore::touchSession(const std::string& sessionId, std::int64_t now) {
  m_db.prepare("UPDATE sessions SET last_seen_at = ? WHERE id = ?")
      .bind(1, now)
      .bind(2, sessionId)
      .run();
}

// Oldest first. Sessions created in the same millisecond have no fixed order between them.
std::vector<Session> SyncStore::sessions(const std::string& accountId) {
  Statement statement = m_db.prepare(std::string("SELECT ") + kSessionColumns +
                                     " FROM sessions WHERE account_id = ? ORDER BY created_at");
  statement.bind(1, accountId);
  std::vector<Session> found;
  while (statement.next()) found.push_back(sessionFrom(statement));
  return found;
}

// The account id in the condition keeps one account from ending another's session: such a call
// matches no row and gives false.
bool SyncStore::deleteSession(const std::string& accountId, const std::string& sessionId) {
  m_db.prepare("DELETE FROM sessions WHERE account_id = ? AND id = ?")
      .bind(1, accountId)
      .bind(2, sessionId)
      .run();
  // The count belongs to the latest statement on the connection, so it has to be read before
  // another one runs.
  return m_db.changes() > 0;
}

void SyncStore::endSession(const std::string& sessionId) {
  m_db.prepare("DELETE FROM sessions WHERE id = ?").bind(1, sessionId).run();
}

// If keptSessionId is not a session of this account, nothing is spared and all of the account's
// sessions are deleted.
void SyncStore::deleteOtherSessions(const std::string& accountId,
                                    const std::string& keptSessionId) {
  m_db.prepare("DELETE FROM sessions WHERE account_id = ? AND id <> ?")
      .bind(1, accountId)
      .bind(2, keptSessionId)
      .run();
}

// To read on, a caller passes the last item's rev as the next `after` and keeps upTo fixed. Items
// pushed between two pages get higher revisions, so one changed meanwhile leaves the range and
// turns up in a later sync. Deleted items are included with their flag, which is how other devices
// can learn of a deletion.
std::vector<StoredItem> SyncStore::itemsPage(const std::string& accountId, std::int64_t after,
                                             std::int64_t upTo, std::size_t bytes) {
  // Rows are read one at a time as the statement steps, so those past the budget never are.
  Statement statement =
      m_db.prepare("SELECT id, ciphertext, rev, deleted, created_at, updated_at FROM items "
                   "WHERE account_id = ? AND rev > ? AND rev <= ? ORDER BY rev");
  statement.bind(1, accountId).bind(2, after).bind(3, upTo);
  std::vector<StoredItem> items;
  std::size_t taken = 0;
  // The budget is checked before the step, so the item that crosses it is still returned whole.
  // With bytes = 100 and items of 60 each, taken goes 0, 60, 120, and the page holds two. A budget
  // of 0 gives an empty page.
  while (taken < bytes && statement.next()) {
    items.push_back(itemFrom(statement));
    taken += items.back().ciphertext.size() + items.back().id.size();
  }
  return items;
}

std::vector<std::int64_t> SyncStore::pushItems(const std::string& accountId,
                                               const std::vector<PushedItem>& items,
                                               std::int64_t now, std::int64_t storageLimit) {
  // Acknowledged pushes must outlive a power cut: this commit waits until it is on disk.
  const Durably durably(m_db);
  // Declared after durably and so destroyed before it, which keeps the whole transaction, its
  // commit included, inside durably's lifetime.
  Transaction transaction(m_db);
  // The counters are read inside the transaction that later writes them back, so they and the item
  // rows change as one unit.
  Statement current = m_db.prepare("SELECT revision, stored_bytes FROM accounts WHERE id = ?");
  current.bind(1, accountId);
  if (!current.next()) throw DatabaseError("the account is gone");
  std::int64_t revision = current.integer(0);
  const std::int64_t storedBefore = current.integer(1);
  std::int64_t stored = storedBefore;
  Statement size = m_db.prepare(std::string("SELECT ") + kStoredSize +
                                " FROM items WHERE account_id = ? AND id = ?");
  // ?6 fills both times on a first insert, but created_at is missing from the update list, so a
  // later push leaves it alone. An item pushed at 1000 and again at 2000 ends with created_at 1000
  // and updated_at 2000.
  Statement upsert = m_db.prepare(
      "INSERT INTO items (account_id, id, ciphertext, rev, deleted, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) "
      "ON CONFLICT (account_id, id) DO UPDATE SET ciphertext = excluded.ciphertext, "
      "rev = excluded.rev, deleted = excluded.deleted, updated_at = excluded.updated_at");
  std::vector<std::int64_t> revisions;
  for (const PushedItem& item : items) {
    // Both statements are prepared once and reused for the batch. SQLite refuses new bindings on a
    // statement that has been stepped and not reset, hence the reset before each bind.
    size.reset();
    size.bind(1, accountId).bind(2, item.id);
    stored +=
        static_cast<std::int64_t>(item.ciphertext.size()) - (size.next() ? size.integer(0) : 0);
    // Each item takes a number of its own: an account at revision 7 that pushes three items gives
    // them 8, 9 and 10 and ends at 10. If an id occurs twice in the batch, both numbers are
    // returned and the row keeps the later one.
    ++revision;
    upsert.reset();
    upsert.bind(1, accountId)
        .bind(2, item.id)
        .bind(3, item.ciphertext)
        .bind(4, revision)
        .bind(5, std::int64_t{item.deleted ? 1 : 0})
        .bind(6, now)
        .run();
    revisions.push_back(revision);
  }
  // A push that does not grow the vault always goes through, so that one over the limit (which
  // may have been lowered) can still shrink.
  if (stored > storageLimit && stored > storedBefore) throw StorageFull();
  // Written after the limit check and in the same transaction as the rows. Were the counter to lag
  // behind them, the next push would hand out revisions already in use.
  m_db.prepare("UPDATE accounts SET revision = ?, stored_bytes = ? WHERE id = ?")
      .bind(1, revision)
      .bind(2, stored)
      .bind(3, accountId)
      .run();
  transaction.commit();
  return revisions;
}

// The key is (email, purpose), so a new code replaces the previous one. The count of attempts
// restarts at 0, whatever code.attempts holds.
void SyncStore::putCode(const std::string& email, const std::string& purpose,
                        const EmailCode& code) {
  m_db.prepare("INSERT OR REPLACE INTO email_codes (email, purpose, salt, hash, expires_at, "
               "attempts) VALUES (?, ?, ?, ?, ?, 0)")
      .bind(1, email)
      .bind(2, purpose)
      .bind(3, code.salt)
      .bind(4, code.hash)
      .bind(5, code.expiresAt)
      .run();
}

// Returns the code as stored, even when it has expired or been tried many times; judging expiresAt
// and attempts is left to the caller.
std::optional<EmailCode> SyncStore::code(const std::string& email, const std::string& purpose) {
  Statement statement = m_db.prepare(
      "SELECT salt, hash, expires_at, attempts FROM email_codes WHERE email = ? AND purpose = ?");
  statement.bind(1, email).bind(2, purpose);
  if (!statement.next()) return std::nullopt;
  return EmailCode{.salt = statement.blob(0),
                   .hash = statement.blob(1),
                   .expiresAt = statement.integer(2),
                   .attempts = statement.integer(3)};
}

// Adding one inside the UPDATE means two wrong tries close together both count, which reading the
// number first and writing it back would not ensure. Without a stored code nothing changes.
void SyncStore::countWrongCode(const std::string& email, const std::string& purpose) {
  m_db.prepare("UPDATE email_codes SET attempts = attempts + 1 WHERE email = ? AND purpose = ?")
      .bind(1, email)
      .bind(2, purpose)
      .run();
}

void SyncStore::deleteCode(const std::string& email, const std::string& purpose) {
  m_db.prepare("DELETE FROM email_codes WHERE email = ? AND purpose = ?")
      .bind(1, email)
      .bind(2, purpose)
      .run();
}

// The key is the token's hash, so several tokens for the same e-mail and purpose can be valid side
// by side, unlike codes.
void SyncStore::putVerification(const Blob& tokenHash, const std::string& email,
                                const std::string& purpose, std::int64_t expiresAt) {
  m_db.prepare("INSERT INTO verification_tokens (hash, email, purpose, expires_at) "
               "VALUES (?, ?, ?, ?)")
      .bind(1, tokenHash)
      .bind(2, email)
      .bind(3, purpose)
      .bind(4, expiresAt)
      .run();
}

// The DELETE is both the check and the spending, so of two calls with the same token just one can
// get true. A wrong e-mail or purpose leaves the token in place. The expiry is exclusive: a token
// with expiresAt 1000 works at 999 and not at 1000.
bool SyncStore::spendVerification(const Blob& tokenHash, const std::string& email,
                                  const std::string& purpose, std::int64_t now) {
  m_db.prepare("DELETE FROM verification_tokens WHERE hash = ? AND email = ? AND purpose = ? "
               "AND expires_at > ?")
      .bind(1, tokenHash)
      .bind(2, email)
      .bind(3, purpose)
      .bind(4, now)
      .run();
  return m_db.changes() > 0;
}

void SyncStore::deleteExpired(std::int64_t now) {
  // A table name cannot be bound as a parameter, so it is joined in from this fixed list; a table
  // added here needs an expires_at column. The <= is the exact opposite of the > used when
  // spending, so no row that could still be spent is removed.
  for (const char* table :
       {"email_codes", "verification_tokens", "human_tokens", "spent_human_visits"}) {
    m_db.prepare(std::string("DELETE FROM ") + table + " WHERE expires_at <= ?").bind(1, now).run();
  }
}

void SyncStore::putHumanToken(const Blob& tokenHash, std::int64_t expiresAt) {
  m_db.prepare("INSERT INTO human_tokens (hash, expires_at) VALUES (?, ?)")
      .bind(1, tokenHash)
      .bind(2, expiresAt)
      .run();
}

// The first insert of a hash adds a row and gives true; a repeat is ignored, changes nothing and
// gives false. deleteExpired forgets the visit once expiresAt is reached, so that time must not
// come before the visit itself stops being accepted elsewhere.
bool SyncStore::spendHumanVisit(const Blob& visitHash, std::int64_t expiresAt) {
  m_db.prepare("INSERT OR IGNORE INTO spent_human_visits (hash, expires_at) VALUES (?, ?)")
      .bind(1, visitHash)
      .bind(2, expiresAt)
      .run();
  return m_db.changes() > 0;
}

// Checks and removes in one statement, as spendVerification does, so a token is good for one use.
bool SyncStore::spendHumanToken(const Blob& tokenHash, std::int64_t now) {
  m_db.prepare("DELETE FROM human_tokens WHERE hash = ? AND expires_at > ?")
      .bind(1, tokenHash)
      .bind(2, now)
      .run();
  return m_db.changes() > 0;
}

} // namespace vesk::sync
