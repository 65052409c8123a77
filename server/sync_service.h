#pragma once

#include "server/code_delivery.h"
#include "server/http_types.h"
#include "server/human_check.h"
#include "server/rate_limiter.h"
#include "server/request_fields.h"
#include "server/secrets.h"
#include "server/sync_store.h"

#include <functional>
#include <utility>

namespace vesk::sync {

struct ServiceSettings {
  bool requireEmailVerification = false;
  bool requireHumanCheck = false;
  std::int64_t accountStorageLimit = 256LL * 1024 * 1024; // bytes of ciphertext per account
};

// The sync server's requests, apart from how they travel: accounts, sessions and items.
class SyncService {
public:
  using Clock = std::function<std::int64_t()>; // ms since the epoch

  SyncService(SyncStore& store, const ServerKey& key, CodeDelivery& delivery,
              ServiceSettings settings, Clock clock);

  // What a request's body may hold: a push of items, or a few small fields.
  struct BodyRules {
    std::size_t bytes;
    JsonLimits json;
  };
  static BodyRules bodyRules(const std::string& method, const std::string& path);
  // The body read as its request allows. It touches nothing of the service, so a large one can
  // be read on another thread.
  static ParsedBody readBody(const Request& request);

  // Whether a request that may send a large body may send it: only a signed-in device may send
  // more than a few fields. The sender's account is named so that the server's memory for large
  // bodies can be shared out fairly.
  struct BodyClearance {
    std::optional<ApiError> refusal;
    std::string accountId; // empty for requests that send only a few fields
  };
  BodyClearance clearanceBeforeBody(const std::string& method, const std::string& path,
                                    const std::string& authorization);

  Reply handle(const Request& request, const ParsedBody& body);
  // Forgets what has expired: codes, tokens and the counts of old attempts. Run every minute.
  void sweep();

private:
  Reply route(const Request& request, const ParsedBody& body);

  Json health() const;
  Json startEmailCode(const Json& body, const std::string& remoteAddress);
  Json verifyEmailCode(const Json& body);
  Json registerAccount(const Json& body);
  Json prelogin(const Json& body);
  Json login(const Json& body, const std::string& remoteAddress);
  Json refresh(const Json& body);
  std::pair<std::string, std::string> rotationOf(const Blob& salt,
                                                 const std::string& refreshToken) const;
  Json logout(const Json& body);
  Json listSessions(const Session& session);
  Json revokeSession(const Session& session, const std::string& id);
  Reply sync(const Session& session, const std::map<std::string, std::string>& query);
  Json pushItems(const Session& session, const Json& body);
  Json rekey(const Session& session, const Json& body, const std::string& remoteAddress);
  Json deleteAccount(const Session& session, const Json& body, const std::string& remoteAddress);
  Reply humanCheckPass(const Request& request);

  // The session of a signed request; ApiError 401 when the token is unknown or expired.
  Session authenticate(const Request& request);
  // A new session for the device, and the answer with its tokens and the account.
  struct Device {
    std::string id;
    std::string name;
    std::string platform;
  };
  // The "device" object of a sign-in or registration, checked before anything is changed.
  static Device deviceOf(const Json& body);
  Json signedIn(const Account& account, const Device& device);
  Json tokensFor(const std::string& access, const std::string& refresh,
                 std::int64_t expiresIn) const;
  Json accountJson(const Account& account) const;
  bool passwordMatches(const Account& account, const std::string& authHash) const;
  void requirePassword(const Session& session, const std::string& authHash, const char* message,
                       const std::string& remoteAddress);
  // ApiError 429 while attempts on the account from this address must wait.
  void requireAttemptAllowed(const std::string& accountKey, const std::string& remoteAddress);
  void recordFailedAttempt(const std::string& accountKey, const std::string& remoteAddress);

  SyncStore& m_store;
  const ServerKey& m_key;
  CodeDelivery& m_delivery;
  ServiceSettings m_settings;
  Clock m_now;
  RateLimiter m_failedSignInsByAccount;
  RateLimiter m_failedSignInsByAddress;
  RateLimiter m_failedForAccountFromAddress; // "account\naddress": whether that pair has failed
  RateLimiter m_codesSent;
  RateLimiter m_codesByAddress;
  HumanCheck m_humanCheck;
};

} // namespace vesk::sync
