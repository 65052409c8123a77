// vesk-sync, driven through the app's own ApiClient.
#include "app/core/api/api_client.h"
#include "app/core/async/task_scope.h"
#include "app/core/failure.h"
#include "tests/support/run_loop.h"
#include "tests/support/sync_server.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <set>
#include <thread>

namespace vesk {
namespace {

using testing::runUntilDone;
using testing::SyncServer;

// Written in lower case; some tests use other spellings of it to show that the server ignores case
// in addresses.
constexpr char kEmail[] = "ada@example.com";
// What the client reports when the server no longer accepts its session. Tests compare the whole
// text, so a change of wording in the app has to be made here too.
constexpr char kExpired[] = "This session expired. Sign in again to resume syncing.";

// The keys a client registers with; the server keeps them without reading them.
NewAccountKeys keysWithHash(const std::string& hash) {
  // The hash is the one part that varies. The key derivation parameters stay at their defaults,
  // which the registration test relies on when it compares them with KdfParams{}.
  NewAccountKeys keys;
  keys.authHash = SecretText(hash);
  keys.salt = "c2FsdHNhbHRzYWx0c2FsdA==";
  keys.wrappedVaultKey = "d3JhcHBlZA==";
  keys.sealedPrivateKey = "c2VhbGVk";
  keys.publicKey = "cHVibGlj";
  return keys;
}

// The device string is both id and name, so two clients made with the same string are the same
// device to the server. The session tests depend on that.
std::unique_ptr<ApiClient> clientOf(const SyncServer& server, const std::string& device) {
  return std::make_unique<ApiClient>(server.url(), DeviceIdentity{.id = device, .name = device},
                                     nullptr);
}

// The same tokens, with an access token that has run out: the next signed request refreshes.
AuthTokens expired(AuthTokens tokens) {
  // Just the client's own expiry time changes; the token strings stay as the server issued them.
  tokens.expiresAt = std::chrono::system_clock::now();
  return tokens;
}

// The client must be signed in, because its tokens are dereferenced without a check.
void expireAccessToken(ApiClient& client) { client.setTokens(expired(*client.tokens())); }

TEST(SyncServerTest, RegisterThenSignInWithTheSameHashOnly) {
  SyncServer server;
  auto client = clientOf(server, "laptop");
  const ServerCapabilities capabilities = runUntilDone(client->capabilities());
  EXPECT_FALSE(capabilities.emailVerificationRequired);
  EXPECT_FALSE(capabilities.captchaRequired);

  // The empty last argument is the verification token, which a server with default options does
  // not ask for.
  const AccountInfo registered =
      runUntilDone(client->registerAccount(kEmail, keysWithHash("hash-1"), ""));
  EXPECT_FALSE(registered.id.empty());
  EXPECT_EQ(registered.email, kEmail);
  EXPECT_EQ(registered.kdf, KdfParams{});
  EXPECT_EQ(registered.protectedVaultKey, "d3JhcHBlZA==");
  // Registering also signs the device in, so no login has to follow.
  EXPECT_TRUE(client->tokens());

  auto other = clientOf(server, "desktop");
  const PreloginAnswer prelogin = runUntilDone(other->prelogin("ADA@example.com"));
  EXPECT_EQ(prelogin.salt, "c2FsdHNhbHRzYWx0c2FsdA==");
  // Comparing the whole record shows that a second device receives the same keys and parameters as
  // the one that registered, even with the address spelled differently.
  EXPECT_EQ(runUntilDone(other->login(SecretText("hash-1"), "Ada@Example.com")), registered);
  EXPECT_EQ(testing::failureMessageOf<ApiException>(other->login(SecretText("hash-2"), kEmail)),
            "That e-mail address or master password is not right.");
  EXPECT_EQ(testing::failureMessageOf<ApiException>(
                other->registerAccount("ADA@example.com", keysWithHash("x"), "")),
            "An account with this e-mail address already exists. Sign in instead.");

  // An unknown address gets default parameters and a salt that does not change.
  const PreloginAnswer unknown = runUntilDone(other->prelogin("nobody@example.com"));
  EXPECT_EQ(unknown.kdf, KdfParams{});
  // A salt that changed between two requests would give away that the address has no account, so
  // the answer has to be repeatable.
  EXPECT_EQ(runUntilDone(other->prelogin("nobody@example.com")).salt, unknown.salt);
  EXPECT_NE(unknown.salt, prelogin.salt);
}

TEST(SyncServerTest, TheLogNamesRequestsButNoSecret) {
  SyncServer server(SyncServer::Options{.requireEmailVerification = true});
  auto client = clientOf(server, "laptop");
  runUntilDone(client->startEmailCode(kEmail, ""));
  const std::string code = server.lastCodeFor(kEmail);
  const std::string verification = runUntilDone(client->verifyEmailCode(code, kEmail));
  runUntilDone(client->registerAccount(kEmail, keysWithHash("secret-hash-value"), verification));
  // Copied before the refresh below, which replaces the tokens inside the client. Both pairs are
  // searched for in the log.
  const AuthTokens first = *client->tokens();
  expireAccessToken(*client);
  // This push does two jobs: it makes the client refresh, which sends the refresh token, and it
  // carries a ciphertext to look for.
  runUntilDone(client->pushItems({PushRecord{.id = "a", .ciphertext = "c2NrqcK5P5gcfBZw"}}));
  const AuthTokens second = *client->tokens();

  const std::string log = server.log();
  // These two checks come first because an empty log would pass the search for secrets without
  // proving anything.
  EXPECT_NE(log.find("POST /api/v1/auth/register 200"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /api/v1/items 200"), std::string::npos) << log;
  for (const std::string& secret :
       {code, verification, std::string("secret-hash-value"), std::string("c2NrqcK5P5gcfBZw"),
        std::string(first.accessToken.view()), std::string(first.refreshToken.view()),
        std::string(second.accessToken.view()), std::string(second.refreshToken.view())}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST(SyncServerTest, RegistrationWithAnEmailCode) {
  SyncServer server(SyncServer::Options{.requireEmailVerification = true});
  auto client = clientOf(server, "laptop");
  EXPECT_TRUE(runUntilDone(client->capabilities()).emailVerificationRequired);
  EXPECT_EQ(testing::failureMessageOf<ApiException>(
                client->registerAccount(kEmail, keysWithHash("h"), "")),
            "Verify your e-mail address first.");

  EXPECT_EQ(runUntilDone(client->startEmailCode(kEmail, "")), 600);
  const std::string code = server.lastCodeFor(kEmail);
  ASSERT_EQ(code.size(), 6u);
  // Picks a code sure to be wrong: "000000", unless that happens to be the real one, in which case
  // "111111".
  const std::string wrong = code == "000000" ? "111111" : "000000";
  EXPECT_EQ(testing::failureMessageOf<ApiException>(client->verifyEmailCode(wrong, kEmail)),
            "That code is not right. Check the e-mail and try again.");
  // The wrong guess above did not use the code up, so the right one still works here.
  const std::string token = runUntilDone(client->verifyEmailCode(code, kEmail));
  EXPECT_FALSE(token.empty());
  EXPECT_EQ(testing::failureMessageOf<ApiException>(client->verifyEmailCode(code, kEmail)),
            "This code has expired. Ask for a new one."); // used up
  // The refusal also leaves the token unspent: the next statement registers the right address with
  // it.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(
                client->registerAccount("eve@example.com", keysWithHash("h"), token)),
            "Verify your e-mail address first."); // bound to its address
  EXPECT_EQ(runUntilDone(client->registerAccount(kEmail, keysWithHash("h"), token)).email, kEmail);
}

TEST(SyncServerTest, WrongCodesAreLimited) {
  SyncServer server(SyncServer::Options{.requireEmailVerification = true});
  auto client = clientOf(server, "laptop");
  runUntilDone(client->startEmailCode(kEmail, ""));
  const std::string code = server.lastCodeFor(kEmail);
  const std::string wrong = code == "000000" ? "111111" : "000000";
  // Five wrong guesses still get the ordinary answer; the limit shows on the sixth request.
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(testing::failureMessageOf<ApiException>(client->verifyEmailCode(wrong, kEmail)),
              "That code is not right. Check the e-mail and try again.");
  }
  // The right code is sent on purpose. If it were accepted after five misses, the limit would not
  // stop anyone who goes on guessing.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(client->verifyEmailCode(code, kEmail)),
            "Too many wrong codes. Ask for a new one.");
}

TEST(SyncServerTest, FailedSignInsAreRateLimited) {
  SyncServer server;
  auto client = clientOf(server, "laptop");
  runUntilDone(client->registerAccount(kEmail, keysWithHash("right"), ""));
  // As with codes, five failures are answered normally, and the next attempt is refused even
  // though its hash is right.
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(testing::failureMessageOf<ApiException>(client->login(SecretText("wrong"), kEmail)),
              "That e-mail address or master password is not right.");
  }
  // The exception itself is fetched, not just its message, because the waiting time is checked
  // too.
  const std::optional<ApiException> limited =
      testing::failureOf<ApiException>(client->login(SecretText("right"), kEmail));
  // Ends the test here when the sign-in was let through; the lines below dereference the optional.
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->message(), "Too many failed sign-ins. Wait a few minutes, then try again.");
  ASSERT_TRUE(limited->retryAfter());
  EXPECT_GT(limited->retryAfter()->count(), 0);
}

// A registered device whose tokens were refreshed once: the tokens before and after.
struct Refreshed {
  std::unique_ptr<ApiClient> client;
  AuthTokens first;
  AuthTokens second;
};

// Leaves the device signed in with the second pair. The first pair's refresh token is then spent,
// which is the state the reuse tests start from.
Refreshed registeredAndRefreshed(const SyncServer& server) {
  Refreshed device{.client = clientOf(server, "laptop")};
  runUntilDone(device.client->registerAccount(kEmail, keysWithHash("h"), ""));
  // A copy is needed, as the sync below puts new tokens into the client.
  device.first = *device.client->tokens();
  expireAccessToken(*device.client);
  runUntilDone(device.client->sync(0)); // refreshes first
  device.second = *device.client->tokens();
  return device;
}

TEST(SyncServerTest, RefreshRotatesAndAReusedTokenEndsTheSession) {
  SyncServer server;
  // The client is moved out of the struct with both pairs, and stays signed in with the second
  // one.
  auto [client, first, second] = registeredAndRefreshed(server);
  EXPECT_NE(second.refreshToken, first.refreshToken);
  EXPECT_NE(second.accessToken, first.accessToken);

  // The answer of that refresh was lost on its way: the device asks again with the spent token
  // and gets the same new tokens, and its session goes on.
  client->setTokens(expired(first));
  runUntilDone(client->sync(0));
  // Equal tokens prove that the earlier answer was repeated. A fresh rotation would have made a
  // third pair and left the second one stale.
  EXPECT_EQ(client->tokens()->accessToken, second.accessToken);
  EXPECT_EQ(client->tokens()->refreshToken, second.refreshToken);

  // Someone else presents the spent refresh token: the session ends for everyone holding it.
  auto thief = clientOf(server, "elsewhere");
  // The single repeat was used up above, so presenting the first pair once more counts as reuse.
  thief->setTokens(expired(first));
  EXPECT_EQ(testing::failureMessageOf<ApiException>(thief->sync(0)), kExpired);
  // The client drops its tokens when the session is refused, so it does not go on trying with
  // them.
  EXPECT_FALSE(thief->tokens());
  // This client holds the newest tokens and they have not run out. It is refused because the
  // session behind them has ended.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(client->sync(0)), kExpired);
}

// A lost answer is given again once, and only while the tokens it held are the session's own;
// any other use of a spent token can only be a copy.
TEST(SyncServerTest, ASpentTokenIsAnsweredAgainOnceAndNotAfterTheNextRefresh) {
  // The two rounds reach the same refusal in different ways: false uses up the one repeat, true
  // makes a further refresh that outdates the second pair. Each round has its own server because
  // it finishes with an ended session.
  for (const bool refreshedAgain : {false, true}) {
    SyncServer server;
    auto [client, first, second] = registeredAndRefreshed(server);
    if (refreshedAgain) {
      // Here the refresh token of the second pair is spent, which shows that the device did
      // receive that answer. Repeating it would then serve no honest purpose.
      expireAccessToken(*client);
      runUntilDone(client->sync(0));
    } else {
      client->setTokens(expired(first));
      runUntilDone(client->sync(0)); // the lost answer, given again
    }
    client->setTokens(expired(first));
    // The flag is printed with a failure to tell which of the two rounds went wrong.
    EXPECT_EQ(testing::failureMessageOf<ApiException>(client->sync(0)), kExpired) << refreshedAgain;
  }
}

TEST(SyncServerTest, SessionsAreListedAndRevoked) {
  SyncServer server;
  auto laptop = clientOf(server, "laptop");
  runUntilDone(laptop->registerAccount(kEmail, keysWithHash("h"), ""));
  auto desktop = clientOf(server, "desktop");
  runUntilDone(desktop->login(SecretText("h"), kEmail));
  runUntilDone(desktop->login(SecretText("h"), kEmail)); // one session per device

  const std::vector<ServerSession> sessions = runUntilDone(laptop->listSessions());
  // Three sign-ins took place, one by registering and two from the desktop, yet two sessions
  // remain because the second desktop login replaced the first.
  ASSERT_EQ(sessions.size(), 2u);
  // The order of the list is not assumed; the current flag decides which entry is whose.
  const ServerSession& own = sessions[0].current ? sessions[0] : sessions[1];
  const ServerSession& theirs = sessions[0].current ? sessions[1] : sessions[0];
  EXPECT_EQ(own.deviceName, "laptop");
  EXPECT_EQ(theirs.deviceName, "desktop");
  EXPECT_EQ(theirs.platform, "linux");
  EXPECT_FALSE(theirs.current);
  EXPECT_GT(theirs.lastSeenAt, 0);

  runUntilDone(laptop->revokeSession(theirs.id));
  // The desktop's access token has not run out, so this shows that revoking takes effect at once,
  // not at the next refresh.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(desktop->sync(0)), kExpired);
  // Revoking the same session twice is reported as a failure, not passed over as already done.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(laptop->revokeSession(theirs.id)),
            "That session is not signed in any more.");
  EXPECT_EQ(runUntilDone(laptop->listSessions()).size(), 1u);

  runUntilDone(laptop->logout());
  auto again = clientOf(server, "laptop");
  runUntilDone(again->login(SecretText("h"), kEmail));
  // The desktop was revoked and the laptop logged out, so the one session listed is the one just
  // opened.
  EXPECT_EQ(runUntilDone(again->listSessions()).size(), 1u);
}

// Ids count up from 0 after the prefix, so records(3, "x") gives x0, x1 and x2. The order matters
// to callers that expect revisions to follow it.
std::vector<PushRecord> records(int count, const std::string& prefix) {
  std::vector<PushRecord> batch;
  for (int i = 0; i < count; ++i) {
    batch.push_back(PushRecord{.id = prefix + std::to_string(i), .ciphertext = "AQID"});
  }
  return batch;
}

TEST(SyncServerTest, PushesTakeTheNextRevisionsAndSyncAnswersWhatChanged) {
  SyncServer server;
  auto client = clientOf(server, "laptop");
  runUntilDone(client->registerAccount(kEmail, keysWithHash("h"), ""));
  // 1001 records make two full batches of 500 and a last one with a single record, so the uneven
  // end is covered as well.
  const std::vector<PushRecord> all = records(1001, "item-");
  std::int64_t expected = 0;
  for (std::size_t start = 0; start < all.size(); start += 500) {
    // Cuts the last batch at the end of the list: with start at 1000, the end is the smaller of
    // 1001 and 1500.
    std::vector<PushRecord> batch(all.begin() + start,
                                  all.begin() + std::min(all.size(), start + 500));
    const auto revisions = runUntilDone(client->pushItems(batch));
    ASSERT_EQ(revisions.size(), batch.size());
    for (const PushRecord& record : batch) {
      // The counter runs on across batches: item-0 takes 1, item-500 takes 501 and item-1000 takes
      // 1001. Within a batch, revisions follow the order in which the records were sent.
      EXPECT_EQ(revisions.at(record.id), std::optional<std::int64_t>(++expected));
    }
  }
  const SyncPage full = runUntilDone(client->sync(0));
  EXPECT_EQ(full.revision, 1001);
  ASSERT_EQ(full.items.size(), 1001u);
  // Items come in order of revision, so the last one pushed is the last one listed.
  EXPECT_EQ(full.items.back().id, "item-1000");
  EXPECT_GT(full.items.back().createdAt, 0);

  // Read before the update, to compare with afterwards. Index 5 is item-5, as the list starts with
  // item-0.
  const std::int64_t created = full.items[5].createdAt;
  // A deletion is pushed like any other change, with the flag set and no ciphertext, and takes the
  // next revision, 1002.
  const auto update = runUntilDone(
      client->pushItems({PushRecord{.id = "item-5", .ciphertext = "", .deleted = true}}));
  EXPECT_EQ(update.at("item-5"), std::optional<std::int64_t>(1002));
  // The revision asked from is not included: since 1000 means 1001 and 1002, which are item-1000
  // and the item-5 just changed. Item-5 has left its old place at revision 6.
  const SyncPage since = runUntilDone(client->sync(1000));
  EXPECT_EQ(since.revision, 1002);
  ASSERT_EQ(since.items.size(), 2u);
  EXPECT_EQ(since.items[0].id, "item-1000");
  EXPECT_EQ(since.items[1].id, "item-5");
  // A deleted item is still sent, marked as deleted; without that, other devices would never learn
  // to remove it.
  EXPECT_TRUE(since.items[1].deleted);
  EXPECT_EQ(since.items[1].createdAt, created);
  EXPECT_GE(since.items[1].updatedAt, created);
}

TEST(SyncServerTest, RekeySignsOutEveryOtherSession) {
  SyncServer server;
  auto laptop = clientOf(server, "laptop");
  runUntilDone(laptop->registerAccount(kEmail, keysWithHash("old"), ""));
  auto desktop = clientOf(server, "desktop");
  runUntilDone(desktop->login(SecretText("old"), kEmail));

  // The refusal changes nothing, as the rekey further down still succeeds with the old hash.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(
                laptop->rekey(SecretText("wrong"), keysWithHash("new"))),
            "The current master password is not right.");
  NewAccountKeys newKeys = keysWithHash("new");
  // A salt different from the first one lets the final login show that the new set of keys was
  // stored, not just the new hash.
  newKeys.salt = "bmV3c2FsdG5ld3NhbHRuZQ==";
  runUntilDone(laptop->rekey(SecretText("old"), newKeys));
  runUntilDone(laptop->sync(0)); // this session stays
  // The desktop signed in with the old password, so its session ends although its tokens have not
  // run out.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(desktop->sync(0)), kExpired);

  auto fresh = clientOf(server, "tablet");
  // A device without any session is used, so this tests the stored hash and not a leftover token.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(fresh->login(SecretText("old"), kEmail)),
            "That e-mail address or master password is not right.");
  EXPECT_EQ(runUntilDone(fresh->login(SecretText("new"), kEmail)).kdfSalt,
            "bmV3c2FsdG5ld3NhbHRuZQ==");
}

TEST(SyncServerTest, DeletingTheAccountLeavesNothing) {
  SyncServer server;
  auto client = clientOf(server, "laptop");
  runUntilDone(client->registerAccount(kEmail, keysWithHash("h"), ""));
  runUntilDone(client->pushItems(records(3, "x")));
  // A valid session is not enough to delete the account; the password hash has to match as well.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(client->deleteAccount(SecretText("wrong"))),
            "The master password is not right.");
  runUntilDone(client->deleteAccount(SecretText("h")));
  EXPECT_EQ(testing::failureMessageOf<ApiException>(client->sync(0)), kExpired);

  auto other = clientOf(server, "desktop");
  // The answer is the same as for a wrong password, so it does not tell that an account once
  // existed here.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(other->login(SecretText("h"), kEmail)),
            "That e-mail address or master password is not right.");
  // The address is free again, and the new account starts empty.
  runUntilDone(other->registerAccount(kEmail, keysWithHash("h2"), ""));
  // If the three items had stayed behind under the address, this first sync would bring them back.
  EXPECT_TRUE(runUntilDone(other->sync(0)).items.empty());
}

TEST(SyncServerTest, TheHealthCheckAnswersGetAndHeadAndRefusesOtherMethods) {
  SyncServer server;
  SoupSession* session = soup_session_new();
  // A null allow means that the header must be absent.
  struct Case {
    const char* method;
    unsigned status;
    const char* allow;
  };
  for (const Case& c : {Case{"GET", 200, nullptr}, Case{"HEAD", 200, nullptr},
                        Case{"POST", 405, "GET, HEAD"}, Case{"DELETE", 405, "GET, HEAD"}}) {
    SoupMessage* message = soup_message_new(c.method, (server.url() + "/health").c_str());
    // This call blocks the test's thread until the answer is in, so the server cannot depend on
    // this thread's main loop.
    GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
    EXPECT_EQ(soup_message_get_status(message), c.status) << c.method;
    const char* allow =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Allow");
    // EXPECT_STREQ takes two null pointers as equal, which is how GET and HEAD pass without an
    // Allow header.
    EXPECT_STREQ(allow, c.allow) << c.method;
    // The body is null when the request failed, and g_bytes_unref does not take null.
    if (body) g_bytes_unref(body);
    g_object_unref(message);
  }
  g_object_unref(session);
}

TEST(SyncServerTest, ServesHttpsWithItsCertificate) {
  SyncServer server(SyncServer::Options{.tls = true});
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // tests the prefix. With a plain http address, the rest would prove nothing about TLS.
  ASSERT_EQ(server.url().rfind("https://", 0), 0u) << server.url();
  SoupSession* session = soup_session_new();
  for (int request = 0; request < 2; ++request) { // the second one on the same connection
    SoupMessage* message = soup_message_new("GET", (server.url() + "/health").c_str());
    // libsoup asks this handler when a certificate does not pass its own checks, and TRUE accepts
    // it. The plus sign turns the lambda into a function pointer, which G_CALLBACK needs.
    g_signal_connect(message, "accept-certificate",
                     G_CALLBACK(+[](SoupMessage*, GTlsCertificate*, GTlsCertificateFlags) {
                       return TRUE; // made for this test alone
                     }),
                     nullptr);
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(session, message, nullptr, &error);
    // The error is set just when there is no body, so its message is read in that case alone.
    ASSERT_TRUE(body) << error->message;
    EXPECT_EQ(soup_message_get_status(message), 200u);
    // The bytes do not end in a zero, so the string is built from pointer and size.
    EXPECT_NE(std::string(static_cast<const char*>(g_bytes_get_data(body, nullptr)),
                          g_bytes_get_size(body))
                  .find("\"ok\""),
              std::string::npos);
    g_bytes_unref(body);
    g_object_unref(message);
  }
  g_object_unref(session);
}

// The human-check page as the app's web view walks it: load the page, press its button, and
// take the token from the address the server sends the view to.
std::string passHumanCheck(const std::string& url) {
  SoupSession* session = soup_session_new();
  SoupMessage* page = soup_message_new("GET", (url + "/turnstile?theme=dark").c_str());
  GBytes* html = soup_session_send_and_read(session, page, nullptr, nullptr);
  EXPECT_EQ(soup_message_get_status(page), 200u);
  const std::string text(static_cast<const char*>(g_bytes_get_data(html, nullptr)),
                         g_bytes_get_size(html));
  EXPECT_NE(text.find("action=\"/turnstile/pass\""), std::string::npos);
  g_bytes_unref(html);
  g_object_unref(page);
  const std::string marker = "name=\"visit\" value=\"";
  // Moves past the marker to the first character of the value; the next line reads up to the
  // closing quote. For value="abc" that gives abc.
  const std::size_t visitAt = text.find(marker) + marker.size();
  const std::string visit = text.substr(visitAt, text.find('"', visitAt) - visitAt);
  // The wait is real time because this server does not run on a clock the test can move. It has to
  // exceed HumanCheck::kMinimumLookMs, or the page would come back without a token.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600)); // a person reads the page first

  SoupMessage* pass = soup_message_new("POST", (url + "/turnstile/pass").c_str());
  const std::string form = "theme=dark&visit=" + visit;
  GBytes* body = g_bytes_new(form.data(), form.size());
  soup_message_set_request_body_from_bytes(pass, "application/x-www-form-urlencoded", body);
  // The message holds its own reference to the body, so this one can go before sending.
  g_bytes_unref(body);
  // libsoup follows the redirect by itself, and the message's address is then the one it ended at.
  // That is why the token is read from the same message below.
  GBytes* done = soup_session_send_and_read(session, pass, nullptr, nullptr);
  g_bytes_unref(done);
  GHashTable* query = g_uri_parse_params(g_uri_get_query(soup_message_get_uri(pass)), -1, "&",
                                         G_URI_PARAMS_NONE, nullptr);
  EXPECT_EQ(std::string(g_uri_get_path(soup_message_get_uri(pass))), "/turnstile/done");
  const char* token = static_cast<const char*>(g_hash_table_lookup(query, "token"));
  // The text belongs to the table, so it is copied before the table is released. A missing token
  // becomes an empty string, which the caller checks for.
  const std::string result = token ? token : "";
  g_hash_table_unref(query);
  g_object_unref(pass);
  g_object_unref(session);
  return result;
}

TEST(SyncServerTest, HumanCheckTokenIsAcceptedOnce) {
  SyncServer server(
      SyncServer::Options{.requireEmailVerification = true, .requireHumanCheck = true});
  auto client = clientOf(server, "laptop");
  EXPECT_TRUE(runUntilDone(client->capabilities()).captchaRequired);
  // With no token the message asks for the check; the used token at the end gets a different one,
  // about expiry.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(client->startEmailCode(kEmail, "")),
            "Complete the human check first.");
  const std::string token = passHumanCheck(server.url());
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(runUntilDone(client->startEmailCode(kEmail, token)), 600);
  EXPECT_EQ(server.lastCodeFor(kEmail).size(), 6u);
  // The token has not had time to age, so it is refused for having been spent on the request
  // before.
  EXPECT_EQ(testing::failureMessageOf<ApiException>(client->startEmailCode(kEmail, token)),
            "The human check expired. Complete it again.");
}

// Many devices of one account push and sync at once: every item arrives once, each with a
// revision of its own.
TEST(SyncServerTest, ConcurrentClientsLoseAndDuplicateNothing) {
  SyncServer server;
  auto first = clientOf(server, "registrar");
  runUntilDone(first->registerAccount(kEmail, keysWithHash("h"), ""));
  // 50 clients with 4 pushes of 5 records make 1000 items, the total checked at the end.
  constexpr int kClients = 50;
  constexpr int kPushes = 4;
  constexpr int kPerPush = 5;
  std::vector<std::unique_ptr<ApiClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(clientOf(server, "device-" + std::to_string(i)));
    // Signing in is done one client after another, so the part that runs at once is just pushes
    // and syncs.
    runUntilDone(clients.back()->login(SecretText("h"), kEmail));
  }
  int finished = 0;
  int failures = 0;
  TaskScope scope;
  for (int i = 0; i < kClients; ++i) {
    // The coroutine takes what it needs as parameters and captures nothing: the lambda is a
    // temporary, and captures would be gone when the coroutine resumes. The index is passed by
    // value, since the loop goes on changing it.
    scope.spawn([](ApiClient& client, int index, int& done, int& failed) -> Task<void> {
      // Failures are caught inside the task so that it still counts as done. Otherwise a single
      // error would leave the wait below running until its time limit.
      try {
        for (int push = 0; push < kPushes; ++push) {
          // Client and push number make the ids unique: client 7 sends c7-p2-0 to c7-p2-4 in its
          // third push. A repeated id would be an update and spoil the count.
          const std::string prefix =
              "c" + std::to_string(index) + "-p" + std::to_string(push) + "-";
          co_await client.pushItems(records(kPerPush, prefix));
          co_await client.sync(0);
        }
      } catch (const std::exception& failure) {
        // An offline failure carries a reason of its own, added here because the user's message
        // alone may not show what broke.
        const auto* offline = dynamic_cast<const OfflineException*>(&failure);
        ADD_FAILURE() << userMessage(failure) << (offline ? " " + offline->reason() : "");
        ++failed;
      }
      ++done;
    }(*clients[i], i, finished, failures));
  }
  EXPECT_TRUE(
      testing::runLoopUntil([&] { return finished == kClients; }, std::chrono::seconds(60)));
  EXPECT_EQ(failures, 0);
  const SyncPage page = runUntilDone(first->sync(0));
  const std::size_t total = kClients * kPushes * kPerPush;
  // A final revision of exactly 1000 for 1000 new items means that no number was skipped or taken
  // for nothing.
  EXPECT_EQ(page.revision, static_cast<std::int64_t>(total));
  ASSERT_EQ(page.items.size(), total);
  std::set<std::string> ids;
  std::set<std::int64_t> revisions;
  for (const RemoteItem& item : page.items) {
    ids.insert(item.id);
    revisions.insert(item.rev);
  }
  // Sets drop repeats, so a full-sized set of ids and one of revisions prove that none occurs
  // twice.
  EXPECT_EQ(ids.size(), total);
  EXPECT_EQ(revisions.size(), total);
}

} // namespace
} // namespace vesk
