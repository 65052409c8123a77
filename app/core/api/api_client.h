#pragma once

#include "app/core/api/account_info.h"
#include "app/core/api/api_records.h"
#include "app/core/api/auth_tokens.h"
#include "app/core/api/http_exchange.h"
#include "app/core/async/single_flight.h"
#include "app/core/async/task.h"
#include "app/core/crypto/vault_crypto.h"
#include "app/core/object_ptr.h"

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What prelogin hands out for deriving the authentication hash.
struct PreloginAnswer {
  KdfParams kdf;
  std::string salt; // base64
};

// The only code that talks to the sync server. Every failure of a request is either an
// OfflineException (the server could not be reached, or is temporarily down) or an ApiException
// (the server answered with an error). Signed requests refresh the tokens when they are about to
// expire, and once more after a 401; one refresh runs at a time.
class ApiClient {
public:
  struct Timeouts {
    std::chrono::milliseconds request = std::chrono::seconds(30);
    std::chrono::milliseconds health = std::chrono::seconds(15);
  };
  // Told every change of the tokens (none when they are dropped), to keep them in the secret
  // store.
  using TokenListener = std::function<void(const std::optional<AuthTokens>&)>;

  ApiClient(std::string serverUrl, DeviceIdentity device, TokenListener listener,
            Timeouts timeouts);
  ApiClient(std::string serverUrl, DeviceIdentity device, TokenListener listener);
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;
  ~ApiClient();

  const std::string& serverUrl() const { return m_serverUrl; }
  void setServerUrl(std::string serverUrl) { m_serverUrl = std::move(serverUrl); }
  // The server address without trailing "/", followed by "/api/v1" or "/health".
  std::string apiBase() const;
  std::string healthUrl() const;

  const std::optional<AuthTokens>& tokens() const { return m_tokens; }
  void setTokens(std::optional<AuthTokens> tokens);

  Task<ServerCapabilities> capabilities();
  // Sends a registration code; the answer is how many seconds it stays valid.
  Task<std::int64_t> startEmailCode(std::string email, std::string humanCheckToken);
  // The verification token for a code (empty when the server gave none).
  Task<std::string> verifyEmailCode(std::string code, std::string email);
  Task<AccountInfo> registerAccount(std::string email, const NewAccountKeys& keys,
                                    std::string verificationToken);
  Task<PreloginAnswer> prelogin(std::string email);
  Task<AccountInfo> login(SecretText authHash, std::string email);
  Task<void> logout();
  Task<std::vector<ServerSession>> listSessions();
  Task<void> revokeSession(std::string id);
  Task<SyncPage> sync(std::int64_t since);
  // The new revision of every accepted item, by id (none when the server gave null).
  Task<std::map<std::string, std::optional<std::int64_t>>> pushItems(std::vector<PushRecord> items);
  Task<void> rekey(SecretText currentHash, const NewAccountKeys& keys);
  Task<void> deleteAccount(SecretText authHash);
  // Ends the connection pool; later requests open new connections.
  void close();

private:
  enum class Signing { unsigned_, signed_ };

  // One API call: the refresh rules, the gateway statuses and the decoding of the answer. A
  // null body sends none. An answer longer than mostAnswerBytes (none: any length) is refused.
  Task<Json> call(const char* method, std::string path, Json body, Signing signing,
                  std::optional<std::size_t> mostAnswerBytes = kMostAnswerBytes);
  // A call whose answer carries nothing the client uses.
  Task<void> callForNothing(const char* method, std::string path, Json body, Signing signing);
  // One exchange under the request time-out; failures without an answer become offline ones,
  // except a failed TLS handshake, which the caller decides on.
  Task<HttpAnswer> transmit(HttpRequest request);
  HttpRequest requestFor(const char* method, const std::string& path,
                         const std::optional<std::string>& body, Signing signing,
                         std::optional<std::size_t> mostAnswerBytes = kMostAnswerBytes) const;
  Task<void> refresh();
  // Raises the expired-session failure when the tokens are gone.
  void requireTokens() const;
  Task<void> refreshOnce();
  Task<AccountInfo> signIn(std::string path, Json body);

  std::string m_serverUrl;
  DeviceIdentity m_device;
  TokenListener m_listener;
  Timeouts m_timeouts;
  ObjectPtr<SoupSession> m_session;
  std::optional<AuthTokens> m_tokens;
  std::uint64_t m_tokenGeneration = 0; // grows with every change of m_tokens
  SingleFlight m_refresh;
};

} // namespace vesk
