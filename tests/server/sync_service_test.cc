// The sync service's rules on abuse and housekeeping, on a clock the test moves.
#include "server/human_check.h"
#include "server/rate_limiter.h"
#include "tests/server/service_harness.h"

#include <gtest/gtest.h>

namespace vesk::sync::testing {
namespace {

// In milliseconds, the unit of the harness clock: 3,600,000.
constexpr std::int64_t kHour = 60 * 60 * 1000;

// The address is the client's network address, not the e-mail address; the service limits both
// separately. An empty token leaves the field out of the request altogether.
Reply askCode(ServiceHarness& harness, const std::string& email,
              const std::string& address = "192.0.2.1", const std::string& token = "") {
  Json body{{"email", email}, {"purpose", "register"}};
  if (!token.empty()) body["turnstile_token"] = token;
  return harness.call("POST", "/api/v1/auth/email/start", body, address);
}

// A visit of the human-check page, taken from its form.
std::string visitOf(const Reply& page) {
  const std::string marker = "name=\"visit\" value=\"";
  const std::size_t at = page.body.find(marker);
  // A reply without the form gives an empty string, which callers can test; going on would cut
  // text from a meaningless position.
  if (at == std::string::npos) return "";
  const std::size_t start = at + marker.size();
  return page.body.substr(start, page.body.find('"', start) - start);
}

// The page's form, posted as the web view does.
Reply passWith(ServiceHarness& harness, const std::string& form) {
  // Built by hand because the harness's call takes JSON, while this body is form text. The body is
  // read first and its result handed to the service with the request.
  Request request{.method = "POST", .path = "/turnstile/pass", .body = form};
  return harness.service().handle(request, SyncService::readBody(request));
}

// Gets a token the way a visitor does: open the page, let the minimum time pass, post the form. It
// moves the harness clock forward on each use, which matters to tests that count time.
std::string humanToken(ServiceHarness& harness) {
  const std::string visit = visitOf(harness.call("GET", "/turnstile"));
  harness.now += HumanCheck::kMinimumLookMs;
  const Reply reply = passWith(harness, "theme=light&visit=" + visit);
  for (const auto& [name, value] : reply.headers) {
    // The token is in the redirect's address: 6 skips the length of "token=", and the next 43
    // characters are taken. When the check is refused there is no redirect, and the result is
    // empty.
    if (name == "Location") return value.substr(value.find("token=") + 6, 43);
  }
  return "";
}

TEST(SyncServiceTest, ExpiredCodesTokensAndAttemptsAreForgotten) {
  ServiceHarness harness;
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    // Each round uses a new e-mail address and a new client address, so the limits on code
    // requests do not get in the way.
    EXPECT_EQ(askCode(harness, "user" + n + "@example.com", "192.0.2." + n).status, 200u);
    EXPECT_FALSE(humanToken(harness).empty());
  }
  // A first sweep while everything is valid shows that it removes by age and does not simply empty
  // the tables.
  harness.service().sweep();
  EXPECT_EQ(harness.rows("email_codes"), 50); // still valid
  EXPECT_EQ(harness.rows("human_tokens"), 50);
  // Passing the check also records the visit as spent, so that it cannot be used again; these
  // records have to be cleared as well.
  EXPECT_EQ(harness.rows("spent_human_visits"), 50);
  harness.now += 2 * kHour;
  harness.service().sweep();
  EXPECT_EQ(harness.rows("email_codes"), 0);
  EXPECT_EQ(harness.rows("human_tokens"), 0);
  EXPECT_EQ(harness.rows("spent_human_visits"), 0);
}

TEST(SyncServiceTest, ARateLimiterKeepsOnlyKeysWithRecentEvents) {
  // At most 5 events within a window of 1000. The limit itself plays no part here; this is about
  // which keys stay in memory.
  RateLimiter limiter(5, 1000);
  for (int i = 0; i < 100; ++i) limiter.record("old" + std::to_string(i), 0);
  limiter.record("recent", 600);
  // At 1000, the hundred old events are 1000 old and go, while the one from 600 is 400 old and
  // stays.
  limiter.prune(1000);
  EXPECT_EQ(limiter.keys(), 1u);
  // Now the recent event is exactly 1000 old and goes too: an event as old as the window no longer
  // counts.
  limiter.prune(1600);
  EXPECT_EQ(limiter.keys(), 0u);
}

TEST(SyncServiceTest, AskingForACodeDoesNotTellWhetherTheAddressHasAnAccount) {
  ServiceHarness harness(ServiceSettings{.requireHumanCheck = true});
  ASSERT_FALSE(harness.registerAccount("known@example.com", "hash").empty());
  // Each request gets a fresh token, as one is accepted a single time. A shared one would make the
  // second answer differ for the wrong reason.
  const Reply known = askCode(harness, "known@example.com", "192.0.2.1", humanToken(harness));
  const Reply unknown = askCode(harness, "new@example.com", "192.0.2.1", humanToken(harness));
  EXPECT_EQ(known.status, 200u);
  EXPECT_EQ(known.status, unknown.status);
  // The bodies are compared too, since a differing text would reveal the account just as a status
  // would.
  EXPECT_EQ(known.body, unknown.body);
  EXPECT_TRUE(harness.lastCodeFor("known@example.com").empty()); // told by e-mail instead
  EXPECT_FALSE(harness.lastCodeFor("new@example.com").empty());
  // Without the human check, both are refused alike.
  EXPECT_EQ(askCode(harness, "known@example.com").body, askCode(harness, "new@example.com").body);
}

TEST(SyncServiceTest, CodesAreLimitedPerAddressAskedForAndPerClient) {
  ServiceHarness harness;
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(askCode(harness, "ada@example.com", "198.51.100.7").status, 200u);
  // The sixth request for this e-mail address is refused although it comes from a client that has
  // asked for nothing yet, so the count belongs to the e-mail address.
  EXPECT_EQ(askCode(harness, "ada@example.com", "198.51.100.8").status, 429u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(askCode(harness, "u" + std::to_string(i) + "@example.com", "198.51.100.7").status,
              200u);
  }
  const Reply refused = askCode(harness, "other@example.com", "198.51.100.7");
  EXPECT_EQ(refused.status, 429u);
  EXPECT_TRUE(jsonOf(refused)["error"].contains("retry_after"));
  // The same e-mail address works from another client, which confirms that the refusal was aimed
  // at the client.
  EXPECT_EQ(askCode(harness, "other@example.com", "198.51.100.9").status, 200u);
}

TEST(SyncServiceTest, TheHumanCheckNeedsAVisitOfThePageLongEnoughAndOnce) {
  ServiceHarness harness;
  const auto pass = [&](const std::string& form) { return passWith(harness, form); };
  EXPECT_EQ(pass("theme=dark").status, 200u); // the page again, no token
  const Reply page = harness.call("GET", "/turnstile");
  const std::string visit = visitOf(page);
  ASSERT_FALSE(visit.empty()) << page.body;
  // No time has passed on the harness clock, so this is too early. The visit is not used up by it:
  // the same one succeeds further down.
  const Reply early = pass("visit=" + visit);
  EXPECT_EQ(early.status, 200u);
  EXPECT_NE(early.body.find("Take a moment to read this page"), std::string::npos);
  std::string forged = visit;
  // Changes the last character to one sure to differ: A becomes B, anything else becomes A.
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  // The clock moves before the forged visit is sent, so that its refusal cannot be put down to
  // haste.
  harness.now += HumanCheck::kMinimumLookMs;
  EXPECT_EQ(pass("visit=" + forged).status, 200u);
  // 303 is the redirect with a token; a refused check answers 200 and shows the page again.
  EXPECT_EQ(pass("visit=" + visit).status, 303u);
  EXPECT_EQ(pass("visit=" + visit).status, 200u); // used
  const std::size_t dot = visit.find('.');
  // Each spelling goes in right after the dot, before the time. In a form, "+" stands for a space
  // and "%2B" for a plus sign. If spent visits were told apart by their text alone, such a variant
  // would count as new and pass again.
  for (const char* respelt : {"0", "+", "%2B"}) { // the same visit, its time written otherwise
    EXPECT_EQ(pass("visit=" + visit.substr(0, dot + 1) + respelt + visit.substr(dot + 1)).status,
              200u)
        << respelt;
  }
  // Seven refusals and one success leave a single token, so the refused ones stored nothing.
  EXPECT_EQ(harness.rows("human_tokens"), 1);
  const std::string late = visitOf(harness.call("GET", "/turnstile"));
  // One millisecond past the lifetime. The visit is new and unspent, so age is the sole reason for
  // refusing it.
  harness.now += HumanCheck::kVisitLifetimeMs + 1;
  EXPECT_NE(pass("visit=" + late).body.find("This check is no longer valid."), std::string::npos);
}

TEST(SyncServiceTest, PasswordChecksWithATokenCountAsSignInsDo) {
  for (const char* request : {"DELETE /api/v1/account", "POST /api/v1/account/rekey"}) {
    ServiceHarness harness;
    const std::string token = harness.registerAccount("ada@example.com", "right");
    // Splits at the space: "DELETE /api/v1/account" gives a method of 6 characters, and the path
    // starts at 7.
    const std::string method = std::string(request).substr(0, std::string(request).find(' '));
    const std::string path = std::string(request).substr(method.size() + 1);
    const auto check = [&](const std::string& hash) {
      // One body carries the fields of both requests, so the same check serves deleting and
      // rekeying.
      return harness
          .call(method, path,
                Json{{"master_password_hash", hash},
                     {"current_master_password_hash", hash},
                     {"new_master_password_hash", "new"},
                     {"new_kdf", Json::object()},
                     {"new_kdf_salt", "s"},
                     {"new_protected_vault_key", "k"}},
                "192.0.2.1", token)
          .status;
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(check("wrong"), 403u) << request;
    EXPECT_EQ(check("wrong"), 429u) << request;
    // The right hash is refused as well, since accepting it would confirm a guess made after the
    // limit.
    EXPECT_EQ(check("right"), 429u) << request;
    // Signing in shares the count: no login has failed here, yet the five wrong checks from this
    // address already block it. Otherwise a stolen session could be used to try further passwords.
    EXPECT_EQ(harness
                  .call("POST", "/api/v1/auth/login",
                        Json{{"email", "ada@example.com"},
                             {"master_password_hash", "right"},
                             {"device", {{"id", "d"}}}})
                  .status,
              429u)
        << request;
  }
}

TEST(SyncServiceTest, GuessesFromElsewhereDoNotLockTheOwnerOut) {
  ServiceHarness harness;
  harness.registerAccount("ada@example.com", "right");
  const auto signIn = [&](const std::string& hash, const std::string& address) {
    return harness
        .call("POST", "/api/v1/auth/login",
              Json{{"email", "ada@example.com"},
                   {"master_password_hash", hash},
                   {"device", {{"id", "d"}}}},
              address)
        .status;
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(signIn("wrong", "203.0.113." + std::to_string(i)), 401u);
  EXPECT_EQ(signIn("right", "203.0.113.0"), 429u); // an address that guessed waits
  EXPECT_EQ(signIn("right", "192.0.2.50"), 200u);  // the owner, elsewhere, does not
  // After the owner's successful sign-in, an address not seen before gets five ordinary refusals,
  // and its sixth attempt is told to wait.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(signIn("wrong", "198.51.100.1"), 401u);
  EXPECT_EQ(signIn("wrong", "198.51.100.1"), 429u);
  // Sixteen minutes later the same address is let in, so the block passes with time and needs no
  // reset.
  harness.now += 16 * 60 * 1000;
  EXPECT_EQ(signIn("right", "198.51.100.1"), 200u);
}

TEST(SyncServiceTest, ARegistrationThatIsRefusedChangesNothing) {
  ServiceHarness harness(ServiceSettings{.requireEmailVerification = true});
  askCode(harness, "ada@example.com");
  const Json verified =
      jsonOf(harness.call("POST", "/api/v1/auth/email/verify",
                          Json{{"email", "ada@example.com"},
                               {"purpose", "register"},
                               {"code", harness.lastCodeFor("ada@example.com")}}));
  // A missing field gives an empty string, so a failed verification stops at the next line and not
  // somewhere in the registration.
  const std::string token = verified.value("verification_token", "");
  ASSERT_FALSE(token.empty());
  Json body{{"email", "ada@example.com"},
            {"verification_token", token},
            {"master_password_hash", "h"},
            {"kdf", Json::object()},
            {"kdf_salt", "s"},
            {"protected_vault_key", "k"}};
  // The first device lacks an id and the second has a name of 513 characters. The rest of the body
  // is valid, so the device is what gets refused.
  for (const Json& device :
       {Json{{"name", "no id"}}, Json{{"id", "d"}, {"name", std::string(513, 'n')}}}) {
    body["device"] = device;
    EXPECT_EQ(harness.call("POST", "/api/v1/auth/register", body).status, 400u) << device;
  }
  // Neither refusal left an account behind, so the address is still free for the last request.
  EXPECT_EQ(harness.rows("accounts"), 0);
  body["device"] = Json{{"id", "d"}};
  EXPECT_EQ(harness.call("POST", "/api/v1/auth/register", body).status, 200u); // token unspent
}

TEST(SyncServiceTest, APushNamingAnItemTwiceIsRefusedWhole) {
  ServiceHarness harness;
  const std::string token = harness.registerAccount("ada@example.com", "h");
  const Json item{{"id", "a"}, {"ciphertext", "x"}};
  // The list is a, b, a: the repeat comes last, after two records that would be fine on their own.
  const Reply reply =
      harness.call("POST", "/api/v1/items", Json{{"items", {item, Json{{"id", "b"}}, item}}},
                   "192.0.2.1", token);
  EXPECT_EQ(reply.status, 400u);
  // Not even b is stored. Keeping part of a refused push would leave the client unsure of what the
  // server has.
  EXPECT_EQ(harness.rows("items"), 0);
}

TEST(SyncServiceTest, AVaultIsKeptWithinTheStorageLimitAndSyncedInPieces) {
  ServiceHarness harness(ServiceSettings{.accountStorageLimit = 4 * 1024 * 1024});
  const std::string token = harness.registerAccount("ada@example.com", "h");
  const auto push = [&](const std::string& id, std::size_t bytes) {
    return harness.call("POST", "/api/v1/items",
                        Json{{"items", {{{"id", id}, {"ciphertext", std::string(bytes, 'c')}}}}},
                        "192.0.2.1", token);
  };
  // 1 << 20 is 1 MiB, so these three items fill 3 of the 4 MiB.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(push("item" + std::to_string(i), 1 << 20).status, 200u);
  // 3 << 19 is 1.5 MiB, which would bring the vault to 4.5 MiB, over the limit.
  const Reply full = push("big", 3 << 19);
  EXPECT_EQ(full.status, 413u);
  EXPECT_EQ(jsonOf(full)["error"]["message"],
            "This vault has reached the server's storage limit of 4 MiB. Delete some entries, "
            "then sync again.");
  // The old 1 MiB of item0 is given back, leaving a little over 2 MiB. The next push then reaches
  // about 3.5 MiB and fits.
  EXPECT_EQ(push("item0", 10).status, 200u); // replacing an item counts its new size only
  EXPECT_EQ(push("big", 3 << 19).status, 200u);

  // A thousand small items and the large ones come in pieces of about a megabyte.
  Json many = Json::array();
  for (int i = 0; i < 1000; ++i)
    many.push_back({{"id", "n" + std::to_string(i)}, {"ciphertext", "x"}});
  ASSERT_EQ(harness.call("POST", "/api/v1/items", Json{{"items", many}}, "192.0.2.1", token).status,
            200u);
  const Reply sync = harness.call("GET", "/api/v1/sync?since=0", Json(), "192.0.2.1", token);
  ASSERT_TRUE(sync.stream);
  int pieces = 0;
  std::string text;
  // Each call appends one piece to the text and tells whether more follow. The counter goes up
  // after the last piece too, as the condition is tested afterwards.
  for (bool more = true; more; ++pieces) {
    const std::size_t before = text.size();
    more = sync.stream(text);
    // A piece may exceed a megabyte, since a single item here is already 1.5 MiB, but it has to
    // stay within 4 MiB.
    EXPECT_LE(text.size() - before, 4u << 20);
  }
  EXPECT_GE(pieces, 3);
  const Json answer = Json::parse(text);
  // Three items, the big one and a thousand small ones make 1004. The revision is one higher
  // because item0 was written twice, and the refused push took none.
  EXPECT_EQ(answer["items"].size(), 1004u);
  EXPECT_EQ(answer["revision"], 1005);
  EXPECT_EQ(answer["full"], true);
  EXPECT_EQ(answer["items"].back()["rev"], 1005);
  // Asking from 1004 leaves just the item with revision 1005.
  EXPECT_EQ(
      jsonOf(harness.call("GET", "/api/v1/sync?since=1004", Json(), "192.0.2.1", token))["items"]
          .size(),
      1u);
}

} // namespace
} // namespace vesk::sync::testing
