/*
 * Runs ApiClient against a scripted local server and checks what it sends, how it reads answers
 * and when it refreshes or drops its tokens. A test usually builds a Harness, scripts replies by
 * method and path, sets tokens and runs one call to its end on the main loop. It then compares the
 * recorded requests with the token changes the listener was told about. Failures come in two kinds
 * that the tests keep apart: OfflineException when the service cannot be reached, and ApiException
 * when there is something to tell the user.
 */
#include "app/core/api/api_client.h"
#include "app/core/async/task_scope.h"
#include "app/core/failure.h"
#include "tests/support/run_loop.h"
#include "tests/support/script_server.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

// TLS in GIO comes from a module loaded at run time; GCC 12's LeakSanitizer crashes walking the
// thread-local storage of such modules, so this program's leak check leaves thread-local storage
// out.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::runUntilDone;
using testing::ScriptServer;
using Reply = ScriptServer::Reply;

// The numbers in the names tell tokens apart: "access-2" in a request proves a refresh took place,
// since the tests start with "access-1".
constexpr char kFreshTokens[] =
    R"({"access_token": "access-2", "refresh_token": "refresh-2", "expires_in": 900})";
constexpr char kEmptySync[] = R"({"revision": 0, "items": []})";

// A negative duration gives tokens that have already expired.
AuthTokens tokensExpiringIn(std::chrono::seconds left) {
  return AuthTokens{.accessToken = SecretText("access-1"),
                    .refreshToken = SecretText("refresh-1"),
                    .expiresAt = std::chrono::system_clock::now() + left};
}

// A client of the script server that records what its token listener is told.
struct Harness {
  // The script server's address, unless another one is given.
  explicit Harness(ApiClient::Timeouts timeouts = {}, const std::string& url = {})
      : client(url.empty() ? server.url() : url, DeviceIdentity{.id = "device-1", .name = "Laptop"},
               [this](const std::optional<AuthTokens>& tokens) {
                 told.push_back(tokens ? std::string(tokens->accessToken.view()) : "none");
               },
               timeouts) {}

  // The member order matters: client's initializer asks server for its address, and its listener
  // writes to told, so both must be built before client and destroyed after it.
  ScriptServer server;
  std::vector<std::string> told; // the access token of each change, "none" when dropped
  ApiClient client;
};

// An empty result means the task did not fail with an OfflineException, so comparing with a
// sentence also checks the kind of failure.
template <typename T> std::string offlineReasonOf(Task<T> task) {
  const std::optional<OfflineException> offline =
      testing::failureOf<OfflineException>(std::move(task));
  return offline ? offline->reason() : std::string();
}

TEST(ApiClientTest, AddressesLoseTheirTrailingSlashes) {
  Harness harness;
  harness.client.setServerUrl(harness.server.url() + "///");
  EXPECT_EQ(harness.client.apiBase(), harness.server.url() + "/api/v1");
  EXPECT_EQ(harness.client.healthUrl(), harness.server.url() + "/health");
  // The answer leaves out any captcha setting, and the check below expects a missing one to read
  // as false.
  harness.server.on("GET", "/health", Reply{.body = R"({"email_verification_required": true})"});
  const ServerCapabilities capabilities = runUntilDone(harness.client.capabilities());
  EXPECT_TRUE(capabilities.emailVerificationRequired);
  EXPECT_FALSE(capabilities.captchaRequired);
  harness.server.on("GET", "/api/v1/sync", Reply{.body = kEmptySync});
  runUntilDone(harness.client.sync(5));
  EXPECT_EQ(harness.server.requests().back().path, "/api/v1/sync?since=5");
}

TEST(ApiClientTest, HealthCheckFailuresAreOffline) {
  Harness harness(ApiClient::Timeouts{.health = 1s});
  struct Case {
    Reply reply;
    const char* reason;
  };
  // "[1]" is valid JSON but not an object, and counts as unreadable just like the HTML. The last
  // reply comes after 10 s, well past the health timeout of 1 s set above.
  const Case cases[] = {
      {{.status = 500, .body = "{}"}, "The server did not answer a health check."},
      {{.body = "<html>"}, "The server answered with something unreadable."},
      {{.body = "[1]"}, "The server answered with something unreadable."},
      {{.body = "{}", .delay = 10s}, "The health check timed out."},
  };
  for (const Case& c : cases) {
    harness.server.on("GET", "/health", c.reply);
    EXPECT_EQ(offlineReasonOf(harness.client.capabilities()), c.reason);
  }
}

TEST(ApiClientTest, SignedRequestsCarryTheBearerAndUnsignedOnesDoNot) {
  Harness harness;
  // The client holds tokens during both calls, so the missing header on prelogin is due to the
  // kind of request and not to a lack of tokens.
  harness.client.setTokens(tokensExpiringIn(1h));
  harness.server.on("GET", "/api/v1/sync", Reply{.body = kEmptySync});
  harness.server.on("POST", "/api/v1/auth/prelogin",
                    Reply{.body = R"({"kdf_salt": "c2FsdA==", "kdf": {"iterations": 4}})"});
  runUntilDone(harness.client.sync(0));
  const PreloginAnswer prelogin = runUntilDone(harness.client.prelogin("ada@example.com"));
  EXPECT_EQ(prelogin.salt, "c2FsdA==");
  // The answer names iterations alone; the comparison expects the other parameters to keep their
  // defaults.
  EXPECT_EQ(prelogin.kdf, (KdfParams{.iterations = 4}));
  const auto& requests = harness.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].authorization, "Bearer access-1");
  EXPECT_EQ(requests[0].accept, "application/json");
  EXPECT_EQ(requests[1].authorization, "");
  EXPECT_EQ(requests[1].contentType, "application/json");
  EXPECT_EQ(requests[1].body, R"({"email":"ada@example.com"})");
}

TEST(ApiClientTest, TokensAreRefreshedAMinuteBeforeTheyExpire) {
  // The two cases sit on either side of the 60 s margin: 59 s left causes one refresh before the
  // sync, 61 s causes none and the old token is sent.
  for (const auto& [left, refreshes] : {std::pair{59s, 1}, std::pair{61s, 0}}) {
    Harness harness;
    harness.server.on("POST", "/api/v1/auth/refresh", Reply{.body = kFreshTokens});
    harness.server.on("GET", "/api/v1/sync", Reply{.body = kEmptySync});
    harness.client.setTokens(tokensExpiringIn(left));
    runUntilDone(harness.client.sync(0));
    EXPECT_EQ(harness.server.count("POST", "/api/v1/auth/refresh"), refreshes) << left.count();
    EXPECT_EQ(harness.server.requests().back().authorization,
              refreshes ? "Bearer access-2" : "Bearer access-1");
  }
}

TEST(ApiClientTest, ConcurrentRequestsShareOneRefresh) {
  Harness harness;
  // The delay keeps the first refresh in flight while the second sync starts, so the second one
  // has something to join.
  harness.server.on("POST", "/api/v1/auth/refresh", Reply{.body = kFreshTokens, .delay = 100ms});
  harness.server.on("GET", "/api/v1/sync", Reply{.body = kEmptySync});
  harness.client.setTokens(tokensExpiringIn(-1s));
  int finished = 0;
  TaskScope scope;
  for (int i = 0; i < 2; ++i) {
    // The client and the counter are passed as parameters because a coroutine keeps its parameters
    // in its own frame. Captures would live in the lambda object, which is gone once this
    // statement ends.
    scope.spawn([](ApiClient& client, int& done) -> Task<void> {
      co_await client.sync(0);
      ++done;
    }(harness.client, finished));
  }
  EXPECT_TRUE(testing::runLoopUntil([&] { return finished == 2; }));
  EXPECT_EQ(harness.server.count("POST", "/api/v1/auth/refresh"), 1);
  EXPECT_EQ(harness.server.requests().back().authorization, "Bearer access-2");
  // "access-1" is from setTokens itself. A single "access-2" shows that the listener heard of the
  // shared refresh once, not once per request.
  EXPECT_EQ(harness.told, (std::vector<std::string>{"access-1", "access-2"}));
}

TEST(ApiClientTest, UnauthorizedAfterARefreshIsAnErrorAndNotRefreshedAgain) {
  Harness harness;
  harness.server.on("POST", "/api/v1/auth/refresh", Reply{.body = kFreshTokens});
  harness.server.on("GET", "/api/v1/sync",
                    Reply{.status = 401, .body = R"({"error": {"message": "Not allowed."}})"});
  // With an hour left the refresh cannot come from the expiry, so the 401 must cause it. The
  // sequence is sync, 401, refresh, sync again, 401, and then the error, which gives the counts of
  // one refresh and two syncs below.
  harness.client.setTokens(tokensExpiringIn(1h));
  EXPECT_EQ(testing::failureMessageOf<ApiException>(harness.client.sync(0)), "Not allowed.");
  EXPECT_EQ(harness.server.count("POST", "/api/v1/auth/refresh"), 1);
  EXPECT_EQ(harness.server.count("GET", "/api/v1/sync"), 2);
}

TEST(ApiClientTest, ErrorAnswersBecomeApiExceptions) {
  Harness harness;
  struct Case {
    Reply reply;
    std::string message;
    std::optional<std::chrono::seconds> retryAfter;
  };
  // Where the error is not an object, or its message is null, the sentence is built from the
  // status. retry_after is kept even when the message is unusable, as with 409, and a null one
  // reads as absent. A message of 100,000 characters is cut to 300 and an ellipsis, while one of
  // 299 passes whole. In the last case the JSON around the text takes the body past
  // kMostAnswerBytes, so a status of 200 still ends as unreadable.
  const Case cases[] = {
      {{.status = 429,
        .body = R"({"error": {"code": "rate_limited", "message": "Too many attempts.",
                              "retry_after": 30}})"},
       "Too many attempts.",
       30s},
      {{.status = 400, .body = R"({"error": "bad"})"}, "The request failed with status 400.", {}},
      {{.status = 403, .body = ""}, "The request failed with status 403.", {}},
      {{.status = 409, .body = R"({"error": {"message": null, "retry_after": 5}})"},
       "The request failed with status 409.",
       5s},
      {{.status = 429, .body = R"({"error": {"message": "Wait.", "retry_after": null}})"},
       "Wait.",
       {}},
      {{.status = 200, .body = "<html>"}, "The server sent a response Vesk could not read.", {}},
      // A broken or hostile server: a sentence whose layout alone would hold up the screen is
      // cut, and an answer of any size is not read past the limit.
      {{.status = 429, .body = R"({"error": {"message": ")" + std::string(100'000, 'x') + R"("}})"},
       std::string(300, 'x') + "\u2026",
       {}},
      {{.status = 400, .body = R"({"error": {"message": ")" + std::string(299, 'x') + R"("}})"},
       std::string(299, 'x'),
       {}},
      {{.status = 200, .body = R"({"salt": ")" + std::string(kMostAnswerBytes, 'x') + R"("})"},
       "The server sent a response Vesk could not read.",
       {}},
  };
  for (const Case& c : cases) {
    harness.server.on("POST", "/api/v1/auth/prelogin", c.reply);
    const std::optional<ApiException> failure =
        testing::failureOf<ApiException>(harness.client.prelogin("a@example.com"));
    ASSERT_TRUE(failure) << c.reply.body;
    EXPECT_EQ(failure->message(), c.message) << c.reply.body;
    EXPECT_EQ(failure->retryAfter(), c.retryAfter) << c.reply.body;
  }
}

// A sync lists the whole vault: its answer is read however long it is.
TEST(ApiClientTest, ASyncAnswerIsReadPastTheLimitOfOtherAnswers) {
  Harness harness;
  harness.client.setTokens(tokensExpiringIn(1h));
  // The padding alone is one byte over the limit. It sits in a field the test expects to be
  // ignored, so reading revision 7 shows that the long body was received and parsed.
  harness.server.on("GET", "/api/v1/sync",
                    Reply{.body = R"({"revision": 7, "items": [], "note": ")" +
                                  std::string(kMostAnswerBytes + 1, 'x') + R"("})"});
  EXPECT_EQ(runUntilDone(harness.client.sync(0)).revision, 7);
}

TEST(ApiClientTest, GatewayStatusesAndUnreachableServersAreOffline) {
  Harness harness;
  // These statuses count as the server being away, so they give an OfflineException even though an
  // HTTP answer arrived. A plain 500 is treated differently, as OnlyARefusedRefreshDropsTheTokens
  // shows.
  for (unsigned status : {502u, 503u, 504u, 520u, 530u}) {
    harness.server.on("POST", "/api/v1/auth/prelogin", Reply{.status = status, .body = "{}"});
    EXPECT_EQ(offlineReasonOf(harness.client.prelogin("a@example.com")),
              "The sync server answered with status " + std::to_string(status) + ".");
  }
  Harness slow(ApiClient::Timeouts{.request = 500ms});
  slow.server.on("POST", "/api/v1/auth/prelogin", Reply{.body = "{}", .delay = 10s});
  EXPECT_EQ(offlineReasonOf(slow.client.prelogin("a@example.com")), "The request timed out.");

  // A port nobody listens on.
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 asks the system for a free port, and the local address read back after the bind tells
  // which one it chose.
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  ASSERT_TRUE(g_socket_bind(socket, any, TRUE, nullptr));
  GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(loopback);
  g_object_unref(socket); // closed: nothing listens there now
  Harness refused({}, "http://127.0.0.1:" + std::to_string(port));
  const std::string reason = offlineReasonOf(refused.client.prelogin("a@example.com"));
  EXPECT_NE(reason.find("refused"), std::string::npos) << reason;
}

// A server whose certificate is not trusted: the same sentence, naming the certificate, whether
// the request or the refresh before it met the problem; the session stays.
TEST(ApiClientTest, AnUntrustedCertificateIsOneFailureThatSaysSo) {
  testing::ScriptServer tls(testing::ScriptServer::Transport::httpsSelfSigned);
  tls.on("GET", "/api/v1/sync", Reply{.body = kEmptySync});
  // With 1h left the sync itself meets the certificate; with -1h the refresh that has to come
  // first does. Both must give the same sentence and leave the tokens in place.
  for (const auto left : {1h, -1h}) {
    Harness harness({}, tls.url());
    harness.client.setTokens(tokensExpiringIn(left));
    const std::optional<ApiException> failure =
        testing::failureOf<ApiException>(harness.client.sync(0));
    ASSERT_TRUE(failure) << left.count();
    EXPECT_EQ(failure->message(),
              "Vesk did not connect because the sync server's certificate could not be trusted.");
    EXPECT_FALSE(failure->detail().empty());
    EXPECT_TRUE(harness.client.tokens());
  }
  Harness harness({}, tls.url());
  EXPECT_EQ(testing::failureMessageOf<ApiException>(harness.client.capabilities()),
            "Vesk did not connect because the sync server's certificate could not be trusted.");
  // The TLS handshake fails before any HTTP is sent, so the server has recorded no request and no
  // token has reached it.
  EXPECT_EQ(tls.requests().size(), 0u);
}

TEST(ApiClientTest, EmptySuccessfulAnswersReadAsEmptyObjects) {
  Harness harness;
  harness.client.setTokens(tokensExpiringIn(1h));
  harness.server.on("POST", "/api/v1/items", Reply{.status = 204, .body = ""});
  // A 204 has no body, which must read as an answer without results instead of as broken JSON. The
  // record sets just its id, so the body checked below also shows the defaults being written out.
  EXPECT_TRUE(runUntilDone(harness.client.pushItems({PushRecord{.id = "a"}})).empty());
  EXPECT_EQ(harness.server.requests().back().body,
            R"({"items":[{"id":"a","ciphertext":"","deleted":false}]})");
  harness.server.on("POST", "/api/v1/items",
                    Reply{.body = R"({"results": [{"id": "a", "rev": 7}, {"id": "b", "rev": null}]})"});
  const auto revisions = runUntilDone(harness.client.pushItems({PushRecord{.id = "a"}}));
  // A null rev keeps its entry as nullopt, so a caller can tell it from an id the server did not
  // mention.
  EXPECT_EQ(revisions, (std::map<std::string, std::optional<std::int64_t>>{{"a", 7},
                                                                             {"b", std::nullopt}}));
}

// Only a server that says the session is over ends it: a failure of the server, or too many
// requests, leaves the tokens for the next try.
TEST(ApiClientTest, OnlyARefusedRefreshDropsTheTokens) {
  struct Case {
    Reply reply;
    bool dropped;
    std::string message; // of the ApiException; empty for an offline failure
  };
  // 400, 401 and 403 count as the server refusing the session. 429 and 500 pass on the server's
  // own sentence, and 503 is an offline failure, marked by the empty message; in those three cases
  // the tokens stay.
  const Case cases[] = {
      {{.status = 400, .body = "{}"}, true, "This session expired. Sign in again to resume syncing."},
      {{.status = 401, .body = "{}"}, true, "This session expired. Sign in again to resume syncing."},
      {{.status = 403, .body = "{}"}, true, "This session expired. Sign in again to resume syncing."},
      {{.status = 429, .body = R"({"error": {"message": "Slow down.", "retry_after": 7}})"},
       false,
       "Slow down."},
      {{.status = 500, .body = R"({"error": {"message": "The server failed."}})"},
       false,
       "The server failed."},
      {{.status = 503, .body = "{}"}, false, ""},
  };
  for (const Case& c : cases) {
    Harness harness;
    harness.server.on("GET", "/api/v1/sync", Reply{.body = kEmptySync});
    harness.server.on("POST", "/api/v1/auth/refresh", c.reply);
    // Ten seconds is inside the one-minute margin, so the refresh comes before the sync and its
    // failure is what the caller sees.
    harness.client.setTokens(tokensExpiringIn(10s));
    if (c.message.empty()) {
      EXPECT_EQ(offlineReasonOf(harness.client.sync(0)),
                "The sync server answered with status 503.");
    } else {
      EXPECT_EQ(testing::failureMessageOf<ApiException>(harness.client.sync(0)), c.message)
          << c.reply.status;
    }
    EXPECT_EQ(harness.client.tokens().has_value(), !c.dropped) << c.reply.status;
    // "access-1" is the entry from setTokens, so finding it last means the listener was told
    // nothing more.
    EXPECT_EQ(harness.told.back(), c.dropped ? "none" : "access-1") << c.reply.status;
    // A failed refresh ends the call: the sync must not go out with the old token.
    EXPECT_EQ(harness.server.count("GET", "/api/v1/sync"), 0);
  }
}

// A sign-out while a refresh is on its way: the refresh's late answer must not bring the
// session back.
TEST(ApiClientTest, ARefreshAnsweredAfterSignOutLeavesNoTokens) {
  Harness harness;
  harness.server.on("POST", "/api/v1/auth/refresh", Reply{.body = kFreshTokens, .delay = 200ms});
  harness.server.on("POST", "/api/v1/auth/logout", Reply{.body = "{}"});
  harness.server.on("GET", "/api/v1/sync", Reply{.body = kEmptySync});
  harness.client.setTokens(tokensExpiringIn(-1s));
  TaskScope scope;
  bool syncEnded = false;
  scope.spawn([](ApiClient& client, bool& ended) -> Task<void> {
    try {
      // How the sync ends is not what is tested, so a Failure is swallowed and the flag is set
      // either way.
      co_await client.sync(0);
    } catch (const Failure&) {
    }
    ended = true;
  }(harness.client, syncEnded));
  // Waits until the refresh has reached the server, so the logout surely falls between that
  // request and its answer, which is 200 ms away.
  testing::runLoopUntil([&] { return harness.server.count("POST", "/api/v1/auth/refresh") == 1; });
  runUntilDone(harness.client.logout());
  EXPECT_TRUE(testing::runLoopUntil([&] { return syncEnded; }));
  // The late answer holds valid new tokens; storing them would undo the sign-out and make
  // "access-2" the listener's last entry.
  EXPECT_FALSE(harness.client.tokens());
  EXPECT_EQ(harness.told.back(), "none");
}

TEST(ApiClientTest, LogoutDropsTheTokensAndIgnoresTheServersAnswer) {
  Harness harness;
  // Without tokens there is no session to end, so nothing is sent and the listener is not called.
  runUntilDone(harness.client.logout());
  EXPECT_TRUE(harness.server.requests().empty());
  EXPECT_TRUE(harness.told.empty());

  harness.client.setTokens(tokensExpiringIn(1h));
  harness.server.on("POST", "/api/v1/auth/logout", Reply{.status = 500, .body = "oops"});
  runUntilDone(harness.client.logout());
  EXPECT_FALSE(harness.client.tokens());
  EXPECT_EQ(harness.told, (std::vector<std::string>{"access-1", "none"}));
  ASSERT_EQ(harness.server.requests().size(), 1u);
  // The session is named by the refresh token in the body, and the request goes out without a
  // bearer. The 500 answer does not keep the tokens from being dropped.
  EXPECT_EQ(harness.server.requests()[0].body, R"({"refresh_token":"refresh-1"})");
  EXPECT_EQ(harness.server.requests()[0].authorization, "");
}

TEST(ApiClientTest, RegisterSendsTheAccountKeysAndKeepsTheTokens) {
  Harness harness;
  harness.server.on("POST", "/api/v1/auth/register", Reply{.body = R"({
      "access_token": "access-9", "refresh_token": "refresh-9",
      "account": {"id": "acc", "email": "ada@example.com", "kdf": {}, "kdf_salt": "c2FsdA==",
                  "protected_vault_key": "AQ==", "revision": 0}})"});
  // The kdf parameters are not set here, so the values expected in the request below are the
  // defaults of NewAccountKeys.
  NewAccountKeys keys;
  keys.authHash = SecretText("hash");
  keys.salt = "c2FsdA==";
  keys.wrappedVaultKey = "AQ==";
  keys.sealedPrivateKey = "Ag==";
  keys.publicKey = "Aw==";
  const AccountInfo account =
      runUntilDone(harness.client.registerAccount("ada@example.com", keys, "verified"));
  EXPECT_EQ(account.id, "acc");
  EXPECT_EQ(std::string(harness.client.tokens()->refreshToken.view()), "refresh-9");
  // Both sides are parsed before they are compared, so the order of keys and the spacing do not
  // matter.
  EXPECT_EQ(Json::parse(harness.server.requests().back().body),
            Json::parse(R"({"email": "ada@example.com", "verification_token": "verified",
                "master_password_hash": "hash",
                "kdf": {"algorithm": "argon2id", "memory_kib": 65536, "iterations": 3,
                        "parallelism": 4},
                "kdf_salt": "c2FsdA==", "protected_vault_key": "AQ==",
                "protected_private_key": "Ag==", "public_key": "Aw==",
                "device": {"id": "device-1", "name": "Laptop", "platform": "linux"}})"));
}

TEST(AuthTokensTest, StoredFormRoundTrips) {
  // The answer has no expires_in, and the client then assumes 900 s: received at 1000 s, the
  // tokens expire at 1900 s, stored as 1,900,000 milliseconds.
  const AuthTokens tokens = AuthTokens::fromAnswer(
      Json::parse(R"({"access_token": "a", "refresh_token": "r"})"),
      std::chrono::system_clock::time_point(std::chrono::seconds(1000)));
  EXPECT_EQ(tokens.toStored(),
            Json::parse(R"({"access_token": "a", "refresh_token": "r", "expires_at": 1900000})"));
  const AuthTokens stored = AuthTokens::fromStored(tokens.toStored());
  EXPECT_EQ(stored.expiresAt, tokens.expiresAt);
  // A missing lifetime has a default, but a missing refresh token does not, so the whole answer is
  // refused.
  EXPECT_THROW(AuthTokens::fromAnswer(Json::parse(R"({"access_token": "a"})"), {}), FormatFailure);
}

} // namespace
} // namespace vesk
