/*
 * Answers the sync server's requests: it turns a parsed HTTP request into a reply, with the
 * lasting state in the store and the counts of recent attempts in memory. handle calls route,
 * which serves the open pages and sign-in requests first and calls authenticate before anything
 * that touches a signed-in account. Refusals travel as thrown ApiError values and become replies
 * in handle. Registration runs in order: human check, e-mailed code, verification token, account;
 * each step hands out a token that the next one spends. Tokens are stored as digests only, so a
 * lookup hashes what the client presents.
 */
#include "server/sync_service.h"

#include "server/client_address.h"
#include "server/http_request_parser.h"
#include "server/human_check_page.h"
#include "server/request_fields.h"
#include "server/sync_answer.h"

#include <glib.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string_view>

namespace vesk::sync {
namespace {

// The clock counts milliseconds, so times built from kMinute add to it directly, while constants
// ending in Seconds are multiplied by 1000 first: 900 becomes 900,000 ms.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kAccessLifetimeSeconds = 900;
// How long the tokens of a refresh may be asked for again, once, with the token it spent, in case
// the answer was lost on its way: long enough for the device's next automatic sync.
constexpr std::int64_t kRefreshGrace = 10 * kMinute;
constexpr std::int64_t kCodeLifetimeSeconds = 600;
constexpr std::int64_t kVerificationLifetime = 30 * kMinute;
constexpr std::int64_t kHumanTokenLifetime = 10 * kMinute;
constexpr int kCodeAttempts = 5;
// The value limit for a push is built from this: (1000 + 1) * 17 + 16 = 17,033, where 17 is one
// object and its 16 permitted keys.
constexpr std::size_t kMaxBatch = 1000;
constexpr char kPurpose[] = "register";
constexpr char kApiPrefix[] = "/api/v1";
constexpr std::size_t kShortText = 512;
constexpr std::size_t kKeyText = 16 * 1024;
// Large enough for the client's biggest batch (500 items or 8 MiB of ciphertext in JSON).
constexpr SyncService::BodyRules kPushBody{
    .bytes = 32 * 1024 * 1024,
    .json = {.depth = 3, .keysPerObject = 16, .values = (kMaxBatch + 1) * 17 + 16}};
// Every other body holds a few fields, the largest being keys of up to kKeyText.
constexpr SyncService::BodyRules kSmallBody{
    .bytes = 64 * 1024, .json = {.depth = 4, .keysPerObject = 32, .values = 256}};

// Never returns, so a method with a result may end in a call to it, as route and refresh do. The
// exception unwinds to handle, or to clearanceBeforeBody when thrown under it.
[[noreturn]] void fail(unsigned status, const char* code, const std::string& message) {
  throw ApiError{status, code, message};
}

Reply jsonReply(const Json& value, unsigned status = 200) {
  return Reply{.status = status, .body = value.dump()};
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string base64Of(const Blob& bytes) {
  // The libsodium length includes the terminating zero, which pop_back removes after encoding. For
  // 16 bytes that is 25 characters reserved and 24 returned.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

// Stands in for an account's own parameters when prelogin is asked about an unknown address. The
// memory is in KiB, so 65536 is 64 MiB.
Json defaultKdf() {
  return Json{
      {"algorithm", "argon2id"}, {"memory_kib", 65536}, {"iterations", 3}, {"parallelism", 4}};
}

// Takes a query or a posted form alike, as both are maps of text. A missing theme, or one other
// than exactly "dark", gives the light page.
bool darkTheme(const std::map<std::string, std::string>& query) {
  const auto theme = query.find("theme");
  return theme != query.end() && theme->second == "dark";
}

Reply htmlReply(std::string html) {
  return Reply{.contentType = "text/html; charset=utf-8", .body = std::move(html)};
}

} // namespace

// The store, the key and the delivery are kept by reference and must outlive the service. Each
// limiter takes a count and a period in milliseconds; the one for an account and address together
// has a count of 1, so a single failure is enough to mark the pair.
SyncService::SyncService(SyncStore& store, const ServerKey& key, CodeDelivery& delivery,
                         ServiceSettings settings, Clock clock)
    : m_store(store), m_key(key), m_delivery(delivery), m_settings(settings),
      m_now(std::move(clock)), m_failedSignInsByAccount(5, 15 * kMinute),
      m_failedSignInsByAddress(20, 15 * kMinute), m_failedForAccountFromAddress(1, 15 * kMinute),
      m_codesSent(5, 60 * kMinute), m_codesByAddress(10, 60 * kMinute), m_humanCheck(key, store) {}

// Of all requests only a push has a byte limit above the small one, so the rest return at once
// with neither a refusal nor an account. For a push, a request holding just the authorization
// header is enough for authenticate.
SyncService::BodyClearance SyncService::clearanceBeforeBody(const std::string& method,
                                                            const std::string& path,
                                                            const std::string& authorization) {
  if (bodyRules(method, path).bytes <= kSmallBody.bytes) return {};
  try {
    return BodyClearance{.accountId =
                             authenticate(Request{.authorization = authorization}).accountId};
  } catch (const ApiError& error) {
    return BodyClearance{.refusal = error};
  } catch (const std::exception&) { // the database: the request itself will say
  }
  // Reached when the session could not be looked up. The clearance is then empty, and route
  // authenticates again once the request is handled.
  return {};
}

Reply SyncService::handle(const Request& request, const ParsedBody& body) {
  try {
    return route(request, body);
  } catch (const ApiError& error) {
    return errorReply(error);
  } catch (const std::exception& error) { // the database, or anything unforeseen
    // The detail goes to the log only; the client gets a general message, since the text of an
    // unforeseen exception may describe the server's insides.
    g_warning("Failure on %s %s: %s", request.method.c_str(), request.path.c_str(), error.what());
    return errorReply(ApiError{500, "server_error",
                               "The sync server could not complete this request. Try again."});
  }
}

// The match is exact in method and path, so a GET of the same path falls under the small limits.
SyncService::BodyRules SyncService::bodyRules(const std::string& method, const std::string& path) {
  return method == "POST" && path == std::string(kApiPrefix) + "/items" ? kPushBody : kSmallBody;
}

ParsedBody SyncService::readBody(const Request& request) {
  // Before the colons, sync names the namespace and not the method of that name, so this calls the
  // free function rather than itself. Only the JSON limits are applied here; the byte limit is in
  // the same BodyRules.
  return sync::readBody(request.body, bodyRules(request.method, request.path).json);
}

void SyncService::sweep() {
  // One reading of the clock serves the whole sweep. The limiters are pruned before the store is
  // tried, so a failing database does not keep their old entries in memory.
  const std::int64_t now = m_now();
  m_failedSignInsByAccount.prune(now);
  m_failedSignInsByAddress.prune(now);
  m_failedForAccountFromAddress.prune(now);
  m_codesSent.prune(now);
  m_codesByAddress.prune(now);
  try {
    m_store.deleteExpired(now);
  } catch (const std::exception& error) { // tried again at the next sweep
    g_warning("Expired codes and tokens could not be removed: %s", error.what());
  }
}

// The order matters: open requests come first, then unknown paths are refused, then the session is
// checked. body.get() is called only in the branches that need JSON, and for signed-in requests
// only after authenticate has accepted the token.
Reply SyncService::route(const Request& request, const ParsedBody& body) {
  const std::string& method = request.method;
  const std::string& path = request.path;
  if (path == "/health") {
    // HEAD answers as GET does, without the body (the HTTP layer leaves it out).
    if (method == "GET" || method == "HEAD") return jsonReply(health());
    // Built as a reply instead of thrown, because the Allow header has to be added to it before it
    // is returned.
    Reply refused = errorReply(
        ApiError{405, "method_not_allowed", "The health check is read with GET or HEAD."});
    refused.headers.emplace_back("Allow", "GET, HEAD");
    return refused;
  }
  if (path == "/turnstile" && method == "GET") {
    return htmlReply(humanCheckPage(darkTheme(request.query), m_humanCheck.newVisit(m_now())));
  }
  if (path == "/turnstile/pass" && method == "POST") return humanCheckPass(request);
  if (path == "/turnstile/done" && method == "GET") {
    return htmlReply(humanCheckDonePage(darkTheme(request.query)));
  }
  if (path.rfind(kApiPrefix, 0) != 0) fail(404, "not_found", "There is no such page here.");
  // sizeof counts the terminating zero, so 8 - 1 = 7 characters are cut: "/api/v1/items" becomes
  // "/items".
  const std::string api = path.substr(sizeof(kApiPrefix) - 1);

  if (method == "POST" && api == "/auth/email/start") {
    return jsonReply(startEmailCode(body.get(), clientOf(request.remoteAddress)));
  }
  if (method == "POST" && api == "/auth/email/verify") {
    return jsonReply(verifyEmailCode(body.get()));
  }
  if (method == "POST" && api == "/auth/register") {
    return jsonReply(registerAccount(body.get()));
  }
  if (method == "POST" && api == "/auth/prelogin") {
    return jsonReply(prelogin(body.get()));
  }
  if (method == "POST" && api == "/auth/login") {
    return jsonReply(login(body.get(), clientOf(request.remoteAddress)));
  }
  if (method == "POST" && api == "/auth/refresh") {
    return jsonReply(refresh(body.get()));
  }
  if (method == "POST" && api == "/auth/logout") {
    return jsonReply(logout(body.get()));
  }

  // Paths are recognised before the token is looked at, so an unknown one gets 404 without a
  // database lookup. A known path with the wrong method gets 401 without a valid token and 405
  // with one.
  const bool known = api == "/auth/sessions" || api.rfind("/auth/sessions/", 0) == 0 ||
                     api == "/sync" || api == "/items" || api == "/account/rekey" ||
                     api == "/account";
  if (!known) fail(404, "not_found", "There is no such request on this server.");
  const Session session = authenticate(request);
  if (method == "GET" && api == "/auth/sessions") return jsonReply(listSessions(session));
  if (method == "DELETE" && api.rfind("/auth/sessions/", 0) == 0) {
    // What follows the prefix is the session's id: "/auth/sessions/abc" ends session "abc".
    return jsonReply(revokeSession(session, api.substr(std::string("/auth/sessions/").size())));
  }
  if (method == "GET" && api == "/sync") return sync(session, request.query);
  if (method == "POST" && api == "/items") {
    return jsonReply(pushItems(session, body.get()));
  }
  if (method == "POST" && api == "/account/rekey") {
    return jsonReply(rekey(session, body.get(), clientOf(request.remoteAddress)));
  }
  if (method == "DELETE" && api == "/account") {
    return jsonReply(deleteAccount(session, body.get(), clientOf(request.remoteAddress)));
  }
  fail(405, "method_not_allowed", "This request does not take that method.");
}

Json SyncService::health() const {
  return Json{{"status", "ok"},
              {"email_verification_required", m_settings.requireEmailVerification},
              {"captcha_required", m_settings.requireHumanCheck}};
}

Reply SyncService::humanCheckPass(const Request& request) {
  // This body comes from a page's form and not as JSON, so the fields are read from the raw
  // request and the parsed body is not used.
  const std::map<std::string, std::string> form = formFields(request.body);
  const bool dark = darkTheme(form);
  const auto visit = form.find("visit");
  const std::int64_t now = m_now();
  switch (m_humanCheck.pass(visit == form.end() ? "" : visit->second, now)) {
  // The same visit goes back into the page, so the next press continues it. An invalid one is
  // replaced by a new visit, since pressing again with the old one could not help.
  case HumanCheck::Verdict::tooSoon:
    return htmlReply(humanCheckPage(
        dark, visit->second, "Take a moment to read this page, then press the button again."));
  case HumanCheck::Verdict::invalid:
    return htmlReply(humanCheckPage(dark, m_humanCheck.newVisit(now),
                                    "This check is no longer valid. Press the button again."));
  case HumanCheck::Verdict::passed: break;
  }
  // The token itself leaves only in the redirect, while the store gets its digest and an expiry 10
  // minutes away. startEmailCode spends it when the client sends it as "turnstile_token".
  const std::string token = newToken();
  m_store.putHumanToken(digestOf(token), now + kHumanTokenLifetime);
  // Status 303 makes the browser fetch the next page with GET, the method the "/turnstile/done"
  // route takes, though this request was a POST.
  Reply reply{.status = 303, .contentType = "text/plain", .body = ""};
  reply.headers.emplace_back("Location", "/turnstile/done?token=" + token +
                                             (dark ? "&theme=dark" : "&theme=light"));
  return reply;
}

// Answered the same way whether or not the address has an account, after the same checks; only
// the e-mail tells its owner which it was.
Json SyncService::startEmailCode(const Json& body, const std::string& remoteAddress) {
  const std::string email = requiredEmail(body);
  if (optionalText(body, "purpose", kShortText) != kPurpose) {
    fail(400, "invalid_request", "Codes are only sent to create an account.");
  }
  if (m_settings.requireHumanCheck) {
    const std::string token = optionalText(body, "turnstile_token", kShortText);
    if (token.empty()) fail(400, "human_check_required", "Complete the human check first.");
    // The token is spent before the limits below are consulted, so a request that they refuse has
    // used it up and the next one needs a new human check.
    if (!m_store.spendHumanToken(digestOf(token), m_now())) {
      fail(400, "human_check_failed", "The human check expired. Complete it again.");
    }
  }
  const std::string key = lowered(email);
  const std::int64_t now = m_now();
  // The limit on the e-mail address is asked first, and the sender's address only if that one
  // allows it. Nothing is recorded until both have agreed, so a refused request does not add to
  // either count.
  std::optional<std::int64_t> wait = m_codesSent.waitFor(key, now);
  if (!wait) wait = m_codesByAddress.waitFor(remoteAddress, now);
  if (wait) {
    throw ApiError{429, "too_many_codes", "Too many codes were asked for. Try again later.", *wait};
  }
  m_codesSent.record(key, now);
  m_codesByAddress.record(remoteAddress, now);
  // The same work either way; a code for an address that has an account is kept but never sent.
  const std::string code = newCode();
  EmailCode stored{.salt = randomSalt(), .expiresAt = now + kCodeLifetimeSeconds * 1000};
  // The salt has to be in place first, since it goes into the hash. Only the hash is stored;
  // verifyEmailCode repeats the calculation with the code the user types.
  stored.hash = m_key.keyedHash(stored.salt, code);
  m_store.putCode(email, kPurpose, stored);
  CodeMail mail{.email = email};
  // With an account already there, the code stays unset and the mail is sent all the same, which
  // lets the delivery word it differently.
  if (!m_store.accountByEmail(email)) mail.code = code;
  // 429 rather than 503, which the app takes for an unreachable server and would not show.
  if (!m_delivery.send(mail)) {
    throw ApiError{429, "mail_busy",
                   "The sync server cannot send e-mail right now. Try again later.", 60};
  }
  return Json{{"expires_in", kCodeLifetimeSeconds}};
}

Json SyncService::verifyEmailCode(const Json& body) {
  const std::string email = requiredEmail(body);
  const std::string code = requiredText(body, "code", 32);
  const std::optional<EmailCode> stored = m_store.code(email, kPurpose);
  // A code whose expiry equals the present moment has already expired. A missing code gets the
  // same answer as an old one.
  if (!stored || stored->expiresAt <= m_now()) {
    fail(400, "code_expired", "This code has expired. Ask for a new one.");
  }
  // Checked before the code is compared, so once five wrong tries are counted even the right code
  // is refused. The code is deleted too, and later tries are told that it expired.
  if (stored->attempts >= kCodeAttempts) {
    m_store.deleteCode(email, kPurpose);
    fail(400, "too_many_attempts", "Too many wrong codes. Ask for a new one.");
  }
  if (!sameBytes(m_key.keyedHash(stored->salt, code), stored->hash)) {
    m_store.countWrongCode(email, kPurpose);
    fail(400, "wrong_code", "That code is not right. Check the e-mail and try again.");
  }
  // Deleted before the token is made, so one code yields at most one verification token on this
  // path.
  m_store.deleteCode(email, kPurpose);
  const std::string token = newToken();
  // The token is tied to this e-mail address and purpose, and registerAccount must present both
  // with it within 30 minutes.
  m_store.putVerification(digestOf(token), email, kPurpose, m_now() + kVerificationLifetime);
  return Json{{"verification_token", token}};
}

Json SyncService::registerAccount(const Json& body) {
  const std::string email = requiredEmail(body);
  const std::string authHash = requiredText(body, "master_password_hash", kShortText);
  const Device device = deviceOf(body);
  // Every field is read before the verification token is spent below, so a request with a missing
  // or overlong field does not cost the user the token. The kdf object is kept as JSON text and
  // parsed again when it is sent out.
  Account account{.id = newId(),
                  .email = email,
                  .authSalt = randomSalt(),
                  .kdf = requiredObject(body, "kdf").dump(),
                  .kdfSalt = requiredText(body, "kdf_salt", kShortText),
                  .protectedVaultKey = requiredText(body, "protected_vault_key", kKeyText),
                  .protectedPrivateKey = optionalText(body, "protected_private_key", kKeyText),
                  .publicKey = optionalText(body, "public_key", kKeyText)};
  // What the client sends is already a hash; it is hashed again with the account's own salt and
  // the server key, so the stored value cannot be sent back as a password.
  account.authHash = m_key.keyedHash(account.authSalt, authHash);
  if (m_settings.requireEmailVerification) {
    const std::string token = optionalText(body, "verification_token", kShortText);
    if (token.empty() || !m_store.spendVerification(digestOf(token), email, kPurpose, m_now())) {
      fail(400, "verification_required", "Verify your e-mail address first.");
    }
  }
  // Asked only after the verification step, so when verification is required, just someone who has
  // proved they own the address learns that it has an account.
  if (m_store.accountByEmail(email)) {
    fail(409, "account_exists",
         "An account with this e-mail address already exists. Sign in "
         "instead.");
  }
  m_store.createAccount(account);
  g_message("Account created.");
  return signedIn(account, device);
}

Json SyncService::prelogin(const Json& body) {
  const std::string email = requiredEmail(body);
  if (const std::optional<Account> account = m_store.accountByEmail(email)) {
    return Json{{"kdf", Json::parse(account->kdf)}, {"kdf_salt", account->kdfSalt}};
  }
  // An unknown address gets parameters that look like an account's, always the same ones, so
  // that prelogin does not tell which addresses have accounts.
  Blob salt = m_key.keyedHash({}, "prelogin\n" + lowered(email));
  // Shortened to 16 bytes, which base64Of turns into 24 characters. The hash was made from the
  // lowercased address, so the spelling's case does not change the answer.
  salt.resize(16);
  return Json{{"kdf", defaultKdf()}, {"kdf_salt", base64Of(salt)}};
}

Json SyncService::login(const Json& body, const std::string& remoteAddress) {
  const std::string email = requiredEmail(body);
  const std::string authHash = requiredText(body, "master_password_hash", kShortText);
  const Device device = deviceOf(body);
  const std::string accountKey = lowered(email);
  // Comes before the account lookup and the password check, so an attempt that must wait learns
  // nothing about the password and is not counted as a further failure.
  requireAttemptAllowed(accountKey, remoteAddress);
  const std::optional<Account> account = m_store.accountByEmail(email);
  // An unknown address and a wrong password are recorded and answered alike, so neither the reply
  // nor the limits tell them apart.
  if (!account || !passwordMatches(*account, authHash)) {
    recordFailedAttempt(accountKey, remoteAddress);
    g_message("A sign-in was refused.");
    fail(401, "invalid_credentials", "That e-mail address or master password is not right.");
  }
  // Only the account's count is cleared. If the sending address's count were cleared too, signing
  // in to one account would wipe out its failures on others.
  m_failedSignInsByAccount.forget(accountKey);
  return signedIn(*account, device);
}

// An address with too many failures waits. So does an account with too many, but only for the
// addresses that failed on it: its owner, elsewhere, is not locked out by someone else's guesses.
void SyncService::requireAttemptAllowed(const std::string& accountKey,
                                        const std::string& remoteAddress) {
  const std::int64_t now = m_now();
  std::optional<std::int64_t> wait = m_failedSignInsByAddress.waitFor(remoteAddress, now);
  // Example: address A fails five times on an account. A must now wait, as the pair is marked and
  // the account is at its limit of 5. Address B, with no failure there, passes; after one failure
  // of its own, B waits as well. The joined key must be spelled exactly as in recordFailedAttempt.
  if (!wait && m_failedForAccountFromAddress.waitFor(accountKey + "\n" + remoteAddress, now)) {
    wait = m_failedSignInsByAccount.waitFor(accountKey, now);
  }
  if (wait) {
    throw ApiError{429, "too_many_attempts",
                   "Too many failed sign-ins. Wait a few minutes, then try again.", *wait};
  }
}

void SyncService::recordFailedAttempt(const std::string& accountKey,
                                      const std::string& remoteAddress) {
  const std::int64_t now = m_now();
  // All three counts are kept together, because requireAttemptAllowed reads the account's count
  // only for a pair that is marked. Leaving out the pair would switch off the account limit.
  m_failedSignInsByAccount.record(accountKey, now);
  m_failedSignInsByAddress.record(remoteAddress, now);
  m_failedForAccountFromAddress.record(accountKey + "\n" + remoteAddress, now);
}

// The tokens a refresh token is exchanged for are derived from it, a random salt of that
// exchange and the server key, so that the same exchange can be answered again without keeping
// the tokens themselves.
std::pair<std::string, std::string> SyncService::rotationOf(const Blob& salt,
                                                            const std::string& refreshToken) const {
  // The added letter makes two different tokens from one salt and one refresh token. The result
  // depends on nothing else but the server key, so refresh can compute it again; changing a letter
  // would make repeats of earlier exchanges fail to match.
  Blob forAccess = salt;
  forAccess.push_back('a');
  Blob forRefresh = salt;
  forRefresh.push_back('r');
  return {tokenFrom(m_key.keyedHash(forAccess, refreshToken)),
          tokenFrom(m_key.keyedHash(forRefresh, refreshToken))};
}

// A token that is still current is exchanged for a new pair. One already exchanged is either a
// repeat by a device that missed the answer, or a sign of copying that ends the session.
Json SyncService::refresh(const Json& body) {
  const std::string presentedToken = requiredText(body, "refresh_token", kShortText);
  const std::string device = optionalText(body, "device_id", kShortText);
  const Blob presented = digestOf(presentedToken);
  const std::int64_t now = m_now();
  if (const std::optional<Session> session = m_store.sessionByRefresh(presented)) {
    // The spent token's digest and the salt are what a later repeat needs: the client supplies the
    // token again and rotationOf does the rest.
    const SpentRefresh spent{
        .hash = presented, .sessionId = session->id, .spentAt = now, .rotationSalt = randomSalt()};
    const auto [access, refreshToken] = rotationOf(spent.rotationSalt, presentedToken);
    m_store.rotateTokens(spent, digestOf(access), digestOf(refreshToken),
                         now + kAccessLifetimeSeconds * 1000);
    return tokensFor(access, refreshToken, kAccessLifetimeSeconds);
  }
  if (const std::optional<SpentRefresh> spent = m_store.spentRefresh(presented)) {
    // Asked again once by the session's own device, soon after, while the tokens of that
    // exchange are still the session's own: its answer was lost on the way.
    const auto [access, refreshToken] = rotationOf(spent->rotationSalt, presentedToken);
    // Looks up the recomputed refresh token, not the presented one. If R1 was exchanged for R2 and
    // R2 has since been exchanged too, R2 no longer finds the session, so a repeat of R1 falls
    // through and ends it.
    const std::optional<Session> session = m_store.sessionByRefresh(digestOf(refreshToken));
    if (session && session->id == spent->sessionId && !spent->replayed && !device.empty() &&
        device == session->deviceId && now - spent->spentAt <= kRefreshGrace) {
      // Marked before the answer is returned, so a second repeat of the same token fails the test
      // above and ends the session.
      m_store.markReplayed(presented);
      // The access token still expires at its first time, so only what is left is reported: a
      // repeat after 5 minutes gets 600 seconds, and one at the 10-minute limit 300. The lower
      // bound keeps the number from going negative.
      return tokensFor(access, refreshToken,
                       std::max<std::int64_t>(0, (session->accessExpiresAt - now) / 1000));
    }
    // Otherwise a refresh token used twice was copied: end the session it belongs to.
    m_store.endSession(spent->sessionId);
    g_message("A refresh token was used twice; its session was ended.");
  }
  // An unknown token and a reused one get the same answer; only the log tells of the reuse.
  fail(401, "session_ended", "This session has ended. Sign in again.");
}

Json SyncService::logout(const Json& body) {
  // The refresh token alone identifies the session, so a device can sign out after its access
  // token has expired. A token that finds no session is answered as a success too, which makes
  // repeating the request harmless.
  const Blob presented = digestOf(requiredText(body, "refresh_token", kShortText));
  if (const std::optional<Session> session = m_store.sessionByRefresh(presented)) {
    m_store.deleteSession(session->accountId, session->id);
  }
  return Json::object();
}

Json SyncService::listSessions(const Session& current) {
  Json list = Json::array();
  for (const Session& session : m_store.sessions(current.accountId)) {
    // The session making this request is marked as current, so a client can tell its own entry
    // from the other devices.
    list.push_back(Json{{"id", session.id},
                        {"device_name", session.deviceName},
                        {"platform", session.platform},
                        {"created_at", session.createdAt},
                        {"last_seen_at", session.lastSeenAt},
                        {"current", session.id == current.id}});
  }
  return list;
}

Json SyncService::revokeSession(const Session& current, const std::string& id) {
  // The caller's account id goes along with the session id, so the store can confine the deletion
  // to that account's own sessions.
  if (!m_store.deleteSession(current.accountId, id)) {
    fail(404, "not_found", "That session is not signed in any more.");
  }
  return Json::object();
}

Reply SyncService::sync(const Session& session, const std::map<std::string, std::string>& query) {
  // Without "since" the sync starts from revision 0.
  std::int64_t since = 0;
  if (const auto found = query.find("since"); found != query.end()) {
    try {
      std::size_t used = 0;
      since = std::stoll(found->second, &used);
      // stoll stops at the first character it cannot use, so "12x" gives 12 with 2 of 3 characters
      // used and is refused here. This exception, and those stoll throws for no number or one too
      // large, are all logic_errors and share one handler.
      if (used != found->second.size() || since < 0) throw std::invalid_argument("since");
    } catch (const std::logic_error&) {
      fail(400, "invalid_request", "The revision to sync from must be a whole number.");
    }
  }
  const std::optional<Account> account = m_store.account(session.accountId);
  if (!account) fail(401, "unauthorized", "Sign in again.");
  // Shared ownership, held by the lambda below, keeps the answer alive after this method returns.
  // The pieces are produced later, when the reply is sent, and so outside the catch blocks of
  // handle.
  auto answer = std::make_shared<SyncAnswer>(m_store, session.accountId, since, account->revision);
  return Reply{.stream = [answer](std::string& piece) { return answer->next(piece); }};
}

Json SyncService::pushItems(const Session& session, const Json& body) {
  const auto list = body.find("items");
  if (list == body.end() || !list->is_array()) {
    fail(400, "invalid_request", "The field \"items\" must be a list.");
  }
  if (list->size() > kMaxBatch) {
    fail(413, "too_many_items", "Send at most 1,000 items at a time.");
  }
  // The whole list is checked and copied before the store is called, so one bad item refuses the
  // push with nothing written.
  std::vector<PushedItem> items;
  for (const Json& element : *list) {
    if (!element.is_object()) fail(400, "invalid_request", "Every item must be an object.");
    // An absent or null "deleted" counts as false; any other value that is not a boolean is
    // refused rather than guessed at.
    const auto deleted = element.find("deleted");
    if (deleted != element.end() && !deleted->is_boolean() && !deleted->is_null()) {
      fail(400, "invalid_request", "The field \"deleted\" must be true or false.");
    }
    items.push_back(PushedItem{.id = requiredText(element, "id", 256),
                               .ciphertext = optionalText(element, "ciphertext", 64 * 1024 * 1024),
                               .deleted = deleted != element.end() && deleted->is_boolean() &&
                                          deleted->get<bool>()});
  }
  // The set holds views into the ids in items, so that vector must not grow or change while the
  // set is in use.
  std::set<std::string_view> ids;
  for (const PushedItem& item : items) {
    if (!ids.insert(item.id).second) {
      fail(400, "invalid_request", "An item appears more than once in this push.");
    }
  }
  std::vector<std::int64_t> revisions;
  try {
    revisions =
        m_store.pushItems(session.accountId, items, m_now(), m_settings.accountStorageLimit);
  } catch (const StorageFull&) {
    // The limit is held in bytes and shown in whole MiB: the default of 268,435,456 reads as 256.
    fail(413, "storage_full",
         "This vault has reached the server's storage limit of " +
             std::to_string(m_settings.accountStorageLimit / (1024 * 1024)) +
             " MiB. Delete some entries, then sync again.");
  }
  Json results = Json::array();
  // The revisions are matched to the items by position, so the store must return one for each
  // item, in the order given.
  for (std::size_t i = 0; i < items.size(); ++i) {
    results.push_back(Json{{"id", items[i].id}, {"rev", revisions[i]}});
  }
  // An empty push has no last revision to report, so the account's present one is read instead.
  return Json{{"results", std::move(results)},
              {"revision", revisions.empty() ? m_store.account(session.accountId)->revision
                                             : revisions.back()}};
}

Json SyncService::rekey(const Session& session, const Json& body,
                        const std::string& remoteAddress) {
  requirePassword(session, requiredText(body, "current_master_password_hash", kShortText),
                  "The current master password is not right.", remoteAddress);
  // Works on a copy, and every new field is read into it before anything is stored, so a missing
  // field leaves the old password and keys intact. Fields not set here, such as the public key,
  // carry over unchanged.
  Account account = *m_store.account(session.accountId);
  account.authSalt = randomSalt();
  account.authHash =
      m_key.keyedHash(account.authSalt, requiredText(body, "new_master_password_hash", kShortText));
  account.kdf = requiredObject(body, "new_kdf").dump();
  account.kdfSalt = requiredText(body, "new_kdf_salt", kShortText);
  account.protectedVaultKey = requiredText(body, "new_protected_vault_key", kKeyText);
  account.protectedPrivateKey = optionalText(body, "new_protected_private_key", kKeyText);
  m_store.replaceAccountKeys(account);
  // Ends the sessions opened under the old password, but spares the one that made the change, so
  // that device stays signed in.
  m_store.deleteOtherSessions(account.id, session.id);
  g_message("A master password was changed; other sessions were ended.");
  return Json::object();
}

Json SyncService::deleteAccount(const Session& session, const Json& body,
                                const std::string& remoteAddress) {
  // A valid access token is not enough to delete an account; the master password must be given as
  // well, under the same limits as a sign-in.
  requirePassword(session, requiredText(body, "master_password_hash", kShortText),
                  "The master password is not right.", remoteAddress);
  m_store.deleteAccount(session.accountId);
  g_message("An account was deleted.");
  return Json::object();
}

Session SyncService::authenticate(const Request& request) {
  // The scheme must match exactly, including its capital letter and the single space; whatever
  // follows is taken whole as the token.
  const std::string prefix = "Bearer ";
  if (request.authorization.rfind(prefix, 0) != 0) {
    fail(401, "unauthorized", "Sign in to use this request.");
  }
  const std::optional<Session> session =
      m_store.sessionByAccess(digestOf(request.authorization.substr(prefix.size())));
  const std::int64_t now = m_now();
  if (!session || session->accessExpiresAt <= now) {
    fail(401, "unauthorized", "This session expired. Sign in again.");
  }
  // "Last seen" is kept to the minute: not a database write on every request.
  if (now - session->lastSeenAt >= kMinute) m_store.touchSession(session->id, now);
  // The copy returned still has the last-seen time read above, even when touchSession has just
  // stored a newer one.
  return *session;
}

SyncService::Device SyncService::deviceOf(const Json& body) {
  const Json& device = requiredObject(body, "device");
  // The id is required because refresh compares it with the session's before it repeats an answer;
  // name and platform are only shown in the list of sessions.
  return Device{.id = requiredText(device, "id", kShortText),
                .name = optionalText(device, "name", kShortText),
                .platform = optionalText(device, "platform", kShortText)};
}

// Shared by registration and sign-in. Its tokens are newly generated rather than derived, since
// there is no earlier refresh token to derive them from.
Json SyncService::signedIn(const Account& account, const Device& device) {
  const std::int64_t now = m_now();
  const Session session{.id = newId(),
                        .accountId = account.id,
                        .deviceId = device.id,
                        .deviceName = device.name,
                        .platform = device.platform,
                        .createdAt = now,
                        .lastSeenAt = now,
                        .accessExpiresAt = now + kAccessLifetimeSeconds * 1000};
  const std::string access = newToken();
  const std::string refreshToken = newToken();
  // The session is stored before the answer is built, so a failing store means that no tokens are
  // handed out.
  m_store.createSession(session, digestOf(access), digestOf(refreshToken));
  Json answer = tokensFor(access, refreshToken, kAccessLifetimeSeconds);
  answer["account"] = accountJson(account);
  return answer;
}

// The lifetime is in seconds and is passed in, because a repeated refresh reports less than the
// full 900.
Json SyncService::tokensFor(const std::string& access, const std::string& refresh,
                            std::int64_t expiresIn) const {
  return Json{{"access_token", access},
              {"refresh_token", refresh},
              {"token_type", "Bearer"},
              {"expires_in", expiresIn}};
}

// Holds what a device needs to unlock the vault. The server's own password hash and its salt are
// left out and must stay out.
Json SyncService::accountJson(const Account& account) const {
  return Json{{"id", account.id},
              {"email", account.email},
              {"kdf", Json::parse(account.kdf)},
              {"kdf_salt", account.kdfSalt},
              {"protected_vault_key", account.protectedVaultKey},
              {"protected_private_key", account.protectedPrivateKey},
              {"public_key", account.publicKey},
              {"revision", account.revision}};
}

bool SyncService::passwordMatches(const Account& account, const std::string& authHash) const {
  // Repeats the calculation of registerAccount and rekey with the stored salt; a change to one of
  // the three has to be made in all.
  return sameBytes(m_key.keyedHash(account.authSalt, authHash), account.authHash);
}

// Checked as a sign-in is, and counted with them: a token is no licence to guess the password.
void SyncService::requirePassword(const Session& session, const std::string& authHash,
                                  const char* message, const std::string& remoteAddress) {
  const std::optional<Account> account = m_store.account(session.accountId);
  // The account can have been deleted from another device after authenticate accepted this
  // session.
  if (!account) fail(401, "unauthorized", "Sign in again.");
  // The same lowercased key as in login, so wrong passwords given here and at sign-in add up to
  // one count.
  const std::string accountKey = lowered(account->email);
  requireAttemptAllowed(accountKey, remoteAddress);
  if (!passwordMatches(*account, authHash)) {
    recordFailedAttempt(accountKey, remoteAddress);
    // Answers 403 where login answers 401: the session is still good, and a 401 would read like
    // the expired token that authenticate reports.
    fail(403, "invalid_credentials", message);
  }
}

} // namespace vesk::sync
