#include "app/core/api/api_client.h"

#include "app/core/async/with_timeout.h"
#include "app/core/failure.h"

#include <glib.h>

namespace vesk {
namespace {

constexpr char kUnreadableAnswer[] = "The server sent a response Vesk could not read.";
constexpr char kSessionExpired[] = "This session expired. Sign in again to resume syncing.";
// A server's own sentence is shown as it is, but no longer than this many characters: a broken
// or hostile server could send a text whose layout alone holds up the screen.
constexpr glong kLongestServerSentence = 300;
constexpr char kUntrustedCertificate[] =
    "Vesk did not connect because the sync server's certificate could not be trusted.";

SystemTime now() { return std::chrono::system_clock::now(); }

// text cut to its first kLongestServerSentence characters, with "…" where it was cut.
std::string shortened(std::string text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  text = valid;
  g_free(valid);
  if (g_utf8_strlen(text.c_str(), -1) <= kLongestServerSentence) return text;
  const char* cut = g_utf8_offset_to_pointer(text.c_str(), kLongestServerSentence);
  text.resize(static_cast<std::size_t>(cut - text.c_str()));
  return text + "\u2026";
}

// The answers by which a server says that a refresh token is no good any more.
bool endsTheSession(unsigned status) { return status == 400 || status == 401 || status == 403; }

bool isGatewayStatus(unsigned status) {
  return (status >= 502 && status <= 504) || (status >= 520 && status <= 530);
}

void throwIfGateway(unsigned status) {
  if (isGatewayStatus(status)) {
    throw OfflineException("The sync server answered with status " + std::to_string(status) +
                           ".");
  }
}

Json parsedBody(const HttpAnswer& answer) {
  Json value = Json::parse(answer.body.empty() ? std::string_view("{}") : answer.body, nullptr,
                           false);
  if (value.is_discarded()) throw ApiException(kUnreadableAnswer);
  return value;
}

// The result of a successful answer, or the ApiException an error answer stands for.
Json decode(const HttpAnswer& answer) {
  Json value = parsedBody(answer);
  if (answer.status >= 200 && answer.status <= 299) return value;
  const Json* error = nullptr;
  if (value.is_object() && value.contains("error")) error = &value["error"];
  std::string message = "The request failed with status " + std::to_string(answer.status) + ".";
  std::optional<std::chrono::seconds> retryAfter;
  if (error && error->is_object()) {
    if (error->contains("message") && !(*error)["message"].is_null()) {
      message = shortened(textForm((*error)["message"]));
    }
    if (error->contains("retry_after") && !(*error)["retry_after"].is_null()) {
      retryAfter = std::chrono::seconds(readInteger(*error, "retry_after", 0));
    }
  }
  throw ApiException(message, retryAfter, {}, answer.status);
}

// A certificate problem is not a network outage: waiting will not mend it.
void throwIfUntrusted(const HttpExchangeError& error) {
  if (error.tls()) throw ApiException(kUntrustedCertificate, std::nullopt, error.what());
}

// Operations that expect an object see anything else wrapped as {"value": ...}.
Json objectOf(Json value) {
  if (value.is_object()) return value;
  return Json{{"value", std::move(value)}};
}

std::string trimmedAddress(const std::string& serverUrl) {
  std::string address = serverUrl;
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

std::string secretString(const SecretText& secret) { return std::string(secret.view()); }

ObjectPtr<SoupSession> newSession() {
  return ObjectPtr<SoupSession>::adopt(soup_session_new());
}

} // namespace

ApiClient::ApiClient(std::string serverUrl, DeviceIdentity device, TokenListener listener,
                     Timeouts timeouts)
    : m_serverUrl(std::move(serverUrl)), m_device(std::move(device)),
      m_listener(std::move(listener)), m_timeouts(timeouts), m_session(newSession()) {}

ApiClient::ApiClient(std::string serverUrl, DeviceIdentity device, TokenListener listener)
    : ApiClient(std::move(serverUrl), std::move(device), std::move(listener), Timeouts{}) {}

ApiClient::~ApiClient() { close(); }

std::string ApiClient::apiBase() const { return trimmedAddress(m_serverUrl) + "/api/v1"; }

std::string ApiClient::healthUrl() const { return trimmedAddress(m_serverUrl) + "/health"; }

void ApiClient::setTokens(std::optional<AuthTokens> tokens) {
  ++m_tokenGeneration;
  m_tokens = std::move(tokens);
  if (m_listener) m_listener(m_tokens);
}

void ApiClient::close() { soup_session_abort(m_session.get()); }

HttpRequest ApiClient::requestFor(const char* method, const std::string& path,
                                  const std::optional<std::string>& body, Signing signing,
                                  std::optional<std::size_t> mostAnswerBytes) const {
  HttpRequest request{
      .method = method, .url = apiBase() + path, .body = body, .mostAnswerBytes = mostAnswerBytes};
  if (signing == Signing::signed_ && m_tokens) {
    request.bearer = secretString(m_tokens->accessToken);
  }
  return request;
}

Task<HttpAnswer> ApiClient::transmit(HttpRequest request) {
  try {
    co_return co_await withTimeout(exchange(m_session.get(), std::move(request)),
                                   m_timeouts.request);
  } catch (const TimeoutError&) {
    throw OfflineException("The request timed out.");
  } catch (const AnswerTooLarge&) {
    throw ApiException(kUnreadableAnswer);
  } catch (const HttpExchangeError& error) {
    throwIfUntrusted(error);
    throw OfflineException(error.what());
  }
}

Task<Json> ApiClient::call(const char* method, std::string path, Json body, Signing signing,
                           std::optional<std::size_t> mostAnswerBytes) {
  const bool isSigned = signing == Signing::signed_;
  if (isSigned && m_tokens && m_tokens->needsRefresh(now())) {
    co_await refresh();
    requireTokens(); // dropped meanwhile (signed out): nothing goes out without them
  }
  std::optional<std::string> text;
  if (!body.is_null()) text = body.dump();
  HttpAnswer answer =
      co_await transmit(requestFor(method, path, text, signing, mostAnswerBytes));
  if (answer.status == SOUP_STATUS_UNAUTHORIZED && isSigned && m_tokens) {
    co_await refresh();
    requireTokens();
    answer = co_await transmit(requestFor(method, path, text, signing, mostAnswerBytes));
  }
  throwIfGateway(answer.status);
  co_return decode(answer);
}

void ApiClient::requireTokens() const {
  if (!m_tokens) throw ApiException(kSessionExpired);
}

Task<void> ApiClient::callForNothing(const char* method, std::string path, Json body,
                                     Signing signing) {
  co_await call(method, std::move(path), std::move(body), signing);
}

Task<void> ApiClient::refresh() {
  std::function<Task<void>()> operation = [this] { return refreshOnce(); };
  co_await m_refresh.run(std::move(operation));
}

Task<void> ApiClient::refreshOnce() {
  if (!m_tokens) co_return;
  // The device id lets the server answer again when its first answer was lost.
  const Json body{{"refresh_token", secretString(m_tokens->refreshToken)},
                  {"device_id", m_device.id}};
  const std::uint64_t generation = m_tokenGeneration;
  HttpAnswer answer = co_await transmit(
      requestFor("POST", "/auth/refresh", body.dump(), Signing::unsigned_));
  // Tokens set or dropped meanwhile (a sign-out, a new sign-in) are newer than this answer.
  if (generation != m_tokenGeneration) co_return;
  if (answer.status == SOUP_STATUS_OK) {
    setTokens(AuthTokens::fromAnswer(objectOf(parsedBody(answer)), now()));
    co_return;
  }
  throwIfGateway(answer.status);
  if (endsTheSession(answer.status)) {
    setTokens(std::nullopt);
    throw ApiException(kSessionExpired);
  }
  // Anything else (too many requests, a failure on the server) leaves the session as it is.
  decode(answer);
  throw ApiException(kUnreadableAnswer);
}

Task<ServerCapabilities> ApiClient::capabilities() {
  // A single request of its own, outside the pool.
  ObjectPtr<SoupSession> session = newSession();
  HttpRequest request{.method = "GET", .url = healthUrl()};
  HttpAnswer answer;
  try {
    answer = co_await withTimeout(exchange(session.get(), std::move(request)), m_timeouts.health);
  } catch (const TimeoutError&) {
    throw OfflineException("The health check timed out.");
  } catch (const AnswerTooLarge&) {
    throw OfflineException("The server answered with something unreadable.");
  } catch (const HttpExchangeError& error) {
    throwIfUntrusted(error);
    throw OfflineException(error.what());
  }
  if (answer.status != SOUP_STATUS_OK) {
    throw OfflineException("The server did not answer a health check.");
  }
  const Json value = Json::parse(answer.body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    throw OfflineException("The server answered with something unreadable.");
  }
  co_return ServerCapabilities::fromJson(value);
}

Task<std::int64_t> ApiClient::startEmailCode(std::string email, std::string humanCheckToken) {
  Json body{{"email", email}, {"purpose", "register"}, {"turnstile_token", humanCheckToken}};
  const Json answer = objectOf(
      co_await call("POST", "/auth/email/start", std::move(body), Signing::unsigned_));
  co_return readInteger(answer, "expires_in", 600);
}

Task<std::string> ApiClient::verifyEmailCode(std::string code, std::string email) {
  Json body{{"email", email}, {"purpose", "register"}, {"code", code}};
  const Json answer = objectOf(
      co_await call("POST", "/auth/email/verify", std::move(body), Signing::unsigned_));
  co_return readText(answer, "verification_token");
}

Task<AccountInfo> ApiClient::registerAccount(std::string email, const NewAccountKeys& keys,
                                             std::string verificationToken) {
  // Built before the first suspension: keys belong to the caller.
  Json body{{"email", email},
            {"verification_token", verificationToken},
            {"master_password_hash", secretString(keys.authHash)},
            {"kdf", keys.kdf.toJson()},
            {"kdf_salt", keys.salt},
            {"protected_vault_key", keys.wrappedVaultKey},
            {"protected_private_key", keys.sealedPrivateKey},
            {"public_key", keys.publicKey},
            {"device", m_device.toJson()}};
  return signIn("/auth/register", std::move(body));
}

Task<PreloginAnswer> ApiClient::prelogin(std::string email) {
  Json body{{"email", email}};
  const Json answer = objectOf(
      co_await call("POST", "/auth/prelogin", std::move(body), Signing::unsigned_));
  const Json* kdf = readObject(answer, "kdf");
  co_return PreloginAnswer{.kdf = kdf ? KdfParams::fromJson(*kdf) : KdfParams{},
                           .salt = readRequiredText(answer, "kdf_salt")};
}

Task<AccountInfo> ApiClient::login(SecretText authHash, std::string email) {
  Json body{{"email", email},
            {"master_password_hash", secretString(authHash)},
            {"device", m_device.toJson()}};
  co_return co_await signIn("/auth/login", std::move(body));
}

Task<AccountInfo> ApiClient::signIn(std::string path, Json body) {
  const Json answer =
      objectOf(co_await call("POST", std::move(path), std::move(body),
                             Signing::unsigned_));
  setTokens(AuthTokens::fromAnswer(answer, now()));
  const Json* account = readObject(answer, "account");
  if (!account) {
    throw FormatFailure("That value is not in a format Vesk can read.",
                        "The sign-in answer has no \"account\".");
  }
  co_return AccountInfo::fromJson(*account);
}

Task<void> ApiClient::logout() {
  if (!m_tokens) co_return;
  Json body{{"refresh_token", secretString(m_tokens->refreshToken)}};
  setTokens(std::nullopt);
  try {
    co_await call("POST", "/auth/logout", std::move(body), Signing::unsigned_);
  } catch (const OfflineException&) {
  } catch (const ApiException&) {
  } catch (const FormatFailure&) {
  }
}

Task<std::vector<ServerSession>> ApiClient::listSessions() {
  const Json answer =
      co_await call("GET", "/auth/sessions", Json(), Signing::signed_);
  std::vector<ServerSession> sessions;
  if (answer.is_array()) {
    for (const Json& session : answer) sessions.push_back(ServerSession::fromJson(session));
  }
  co_return sessions;
}

Task<void> ApiClient::revokeSession(std::string id) {
  char* escaped = g_uri_escape_string(id.c_str(), nullptr, FALSE);
  std::string path = std::string("/auth/sessions/") + escaped;
  g_free(escaped);
  return callForNothing("DELETE", std::move(path), Json(), Signing::signed_);
}

Task<SyncPage> ApiClient::sync(std::int64_t since) {
  // A sync lists the whole vault: its answer has no limit but the vault's.
  Json answer = objectOf(co_await call("GET", "/sync?since=" + std::to_string(since), Json(),
                                       Signing::signed_, std::nullopt));
  co_return SyncPage::fromJson(answer);
}

Task<std::map<std::string, std::optional<std::int64_t>>> ApiClient::pushItems(
    std::vector<PushRecord> items) {
  Json list = Json::array();
  for (const PushRecord& item : items) list.push_back(item.toJson());
  Json body{{"items", std::move(list)}};
  const Json answer =
      objectOf(co_await call("POST", "/items", std::move(body), Signing::signed_));
  std::map<std::string, std::optional<std::int64_t>> revisions;
  const auto results = answer.find("results");
  if (results != answer.end() && !results->is_null()) {
    requireArray(*results, "\"results\"");
    for (const Json& result : *results) {
      requireObject(result, "A push result");
      revisions[readRequiredText(result, "id")] = readOptionalInteger(result, "rev");
    }
  }
  co_return revisions;
}

Task<void> ApiClient::rekey(SecretText currentHash, const NewAccountKeys& keys) {
  Json body{{"current_master_password_hash", secretString(currentHash)},
            {"new_master_password_hash", secretString(keys.authHash)},
            {"new_kdf_salt", keys.salt},
            {"new_kdf", keys.kdf.toJson()},
            {"new_protected_vault_key", keys.wrappedVaultKey},
            {"new_protected_private_key", keys.sealedPrivateKey}};
  return callForNothing("POST", "/account/rekey", std::move(body), Signing::signed_);
}

Task<void> ApiClient::deleteAccount(SecretText authHash) {
  Json body{{"master_password_hash", secretString(authHash)}};
  return callForNothing("DELETE", "/account", std::move(body), Signing::signed_);
}

} // namespace vesk
