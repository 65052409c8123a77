// vesk-sync against clients that are slow, broken or rude, over plain sockets.
#include "tests/support/raw_http_client.h"
#include "tests/support/sync_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

// Answers without a token, so a case can reach the body handling without registering an account
// first.
constexpr char kPrelogin[] = "/api/v1/auth/prelogin";

// Builds a head and nothing after it. Each line in `headers` must bring its own CRLF, because the
// last "\r\n" here is the blank line that ends the head; callers append the body themselves.
std::string post(const std::string& path, const std::string& headers) {
  return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n";
}

// Uses a fresh connection for each call, which goes away with `client` on return. That is why
// tests that count descriptors pause after calling it.
unsigned healthStatus(const SyncServer& server) {
  RawHttpClient client(server.url());
  client.send(healthRequest());
  return client.readAnswer(5s).status;
}

TEST(SyncServerConnectionTest, ConnectionsTheirClientsCloseGiveTheirDescriptorsBack) {
  SyncServer server;
  ASSERT_EQ(healthStatus(server), 200u);
  std::this_thread::sleep_for(300ms); // until the server has seen that client close
  // Taken after one served request, so that any descriptor the server opens on first use is
  // already in the count.
  const int before = server.openDescriptors();
  for (int i = 0; i < 100; ++i) {
    RawHttpClient client(server.url());
    ASSERT_TRUE(client.send(healthRequest()));
    ASSERT_EQ(client.readAnswer().status, 200u) << i;
    // Odd rounds end through reset(), even ones through the client's destructor, so fifty
    // connections go away in each manner.
    if (i % 2) client.reset();
  }
  // Long before the idle time-out: the server notices each close as it happens.
  EXPECT_TRUE(waitFor([&] { return server.openDescriptors() == before; }, 3s))
      << server.openDescriptors() << " open, " << before << " before";
}

TEST(SyncServerConnectionTest, RequestsSentWithoutWaitingAreAnsweredInOrder) {
  // Even requests ask for an unknown path and odd ones for /health, so the statuses must alternate
  // 404, 200, 404 and so on. A lost or doubled answer shifts the pattern and fails at its own
  // index.
  SyncServer server;
  RawHttpClient client(server.url());
  std::string many;
  for (int i = 0; i < 3000; ++i)
    many += i % 2 ? healthRequest() : "GET /nowhere HTTP/1.1\r\nHost: a\r\n\r\n";
  ASSERT_TRUE(client.send(many));
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(client.readAnswer().status, i % 2 ? 200u : 404u) << i;
}

TEST(SyncServerConnectionTest, ClientsThatStallAreDisconnected) {
  SyncServer server({.clientTimeoutSeconds = 1});
  // Each case stops at a different stage of reading a request. "Half a body" delivers 9 of its 40
  // bytes; "half a chunk" announces hex 40, which is 64 bytes, and delivers 4.
  const struct {
    const char* name;
    std::string sent;
  } cases[] = {
      {"nothing sent", ""},
      {"idle after an answer", healthRequest()},
      {"half a head", "GET /health HTTP/1.1\r\nHost: loc"},
      {"half a body", post(kPrelogin, "Content-Length: 40\r\n") + R"({"email":)"},
      {"half a chunk", post(kPrelogin, "Transfer-Encoding: chunked\r\n") + "40\r\n{\"em"},
  };
  // All five clients stay open together, so their time-outs run side by side instead of adding up.
  // They keep the order of `cases`, which the check at the end relies on to name them.
  std::vector<std::unique_ptr<RawHttpClient>> clients;
  for (const auto& c : cases) {
    clients.push_back(std::make_unique<RawHttpClient>(server.url()));
    ASSERT_TRUE(clients.back()->send(c.sent)) << c.name;
  }
  // A head that keeps trickling in, a byte at a time, is cut off all the same.
  RawHttpClient trickle(server.url());
  const auto start = std::chrono::steady_clock::now();
  bool open = true;
  // The text has 57 bytes, so at 100 ms each it would take 5.7 s. No pause comes near the time-out
  // of 1 s, so only a limit on the head as a whole can end this connection.
  for (char c : std::string("GET /health HTTP/1.1\r\nHost: localhost\r\nX-Slow: abcdefghij")) {
    open = trickle.send(std::string(1, c));
    if (!open) break;
    std::this_thread::sleep_for(100ms);
  }
  // A send that succeeds shows only that the socket took the byte, so a client that still looks
  // open gets another second to see the close.
  EXPECT_FALSE(open && !trickle.closedWithin(1s)) << "a trickled head was read for ever";
  // Well under the 5.7 s of the whole text, so the cut must have come while the head was still
  // arriving.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    EXPECT_TRUE(clients[i]->closedWithin(3s)) << cases[i].name;
  }
  EXPECT_EQ(healthStatus(server), 200u);
}

TEST(SyncServerConnectionTest, WhatCannotBeReadIsAnsweredAndTheConnectionClosed) {
  SyncServer server;
  // A whole request placed where a body would be. A server that believed the first length, 0,
  // would take these bytes for a second request and answer it.
  const std::string smuggled = healthRequest();
  // The first two cases announce a body and send none of it, so their refusals must follow from
  // the head alone. 4294967296 is 2^32, which would wrap to 0 in a 32-bit length and pass for an
  // empty body.
  const struct {
    const char* name;
    std::string sent;
    unsigned status;
  } cases[] = {
      {"a length far over the limit", post(kPrelogin, "Content-Length: 4294967296\r\n"), 413},
      {"a push from no one signed in", post("/api/v1/items", "Content-Length: 1000000\r\n"), 401},
      {"two lengths",
       post(kPrelogin,
            "Content-Length: 0\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n") +
           smuggled,
       400},
      {"length and chunks", post(kPrelogin, "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"),
       400},
      {"a chunk size that is not one", post(kPrelogin, "Transfer-Encoding: chunked\r\n") + "zz\r\n",
       400},
      {"headers over 64 KiB", post(kPrelogin, "X-Big: " + std::string(70000, 'a') + "\r\n"), 431},
      {"another protocol", "GET /health HTTP/2.0\r\nHost: localhost\r\n\r\n", 505},
      {"endless blank lines", std::string(70000, '\n'), 431},
  };
  for (const auto& c : cases) {
    RawHttpClient client(server.url());
    // The result is left alone: the server may refuse and close before it has taken all of a
    // 70,000 byte case.
    client.send(c.sent);
    const RawHttpClient::Answer answer = client.readAnswer(3s);
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_NE(answer.head.find("Connection: close"), std::string::npos) << c.name;
    EXPECT_NE(answer.body.find("\"message\":\""), std::string::npos) << c.name;
    EXPECT_EQ(client.readAnswer(1s).status, 0u) << c.name; // nothing after it read as a request
    EXPECT_TRUE(client.closedWithin(5s)) << c.name;
  }
}

TEST(SyncServerConnectionTest, AChunkedBodyOverTheLimitIsRefusedWhileItIsStillComing) {
  SyncServer server;
  RawHttpClient client(server.url());
  ASSERT_TRUE(client.send(post(kPrelogin, "Transfer-Encoding: chunked\r\n")));
  // The size line is hexadecimal: 4000 is 16,384 bytes, so 64 chunks come to 1 MiB. The closing
  // chunk of size 0 is never sent, so the 413 cannot be waiting for the end of the body. The loop
  // stops early if a send fails.
  const std::string chunk = "4000\r\n" + std::string(0x4000, ' ') + "\r\n";
  for (int i = 0; i < 64 && client.send(chunk); ++i) {
  }
  EXPECT_EQ(client.readAnswer(3s).status, 413u);
}

// Gives {"k0":0,"k1":0} for 2 and {} for 0. The keys are all different, so a parser cannot merge
// them and arrive at a smaller count.
std::string objectOfKeys(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

// A new account's access token.
std::string accessToken(const SyncServer& server, const std::string& email = "ada@example.com") {
  // The address is pasted in without escaping, so it must hold no quote or backslash.
  const std::string body = R"({"email":")" + email +
                           R"(","master_password_hash":"h","kdf":{},"kdf_salt":"s",)"
                           R"("protected_vault_key":"k","device":{"id":"d"}})";
  RawHttpClient client(server.url());
  client.send(
      post("/api/v1/auth/register", "Content-Length: " + std::to_string(body.size()) + "\r\n") +
      body);
  // Parsing without exceptions turns an answer that is not JSON into a discarded value, which is
  // no object. The caller then gets an empty string, as it does for an object without a token.
  const auto answer = nlohmann::json::parse(client.readAnswer().body, nullptr, false);
  return answer.is_object() ? answer.value("access_token", "") : "";
}

TEST(SyncServerConnectionTest, BodiesOfTheWrongShapeAreRefusedAndForgotten) {
  SyncServer server;
  const std::string token = accessToken(server);
  ASSERT_FALSE(token.empty());
  // Used twice for two different limits: as a sign-in body it is too long, while wrapped as one
  // item of a push its length is allowed and its number of keys is not.
  const std::string keys = objectOfKeys(160000);
  // Three bytes of text for each object make over ten million of them. The body stays below the 32
  // MiB a push may have, so it is the number of values that gets it refused, not its length.
  std::string emptyObjects = "{\"items\":[{}";
  while (emptyObjects.size() < 31 * 1024 * 1024) emptyObjects += ",{}";
  emptyObjects += "]}";
  // The 5,000 keys take about 49 KB, less than sign-in bodies that are accepted elsewhere in these
  // tests, so the 400 there is for the keys and not for the size.
  const struct {
    const char* name;
    std::string path;
    std::string body;
    unsigned status;
  } cases[] = {
      {"a sign-in body of 1.8 MB", kPrelogin, keys, 413},
      {"a sign-in body of 5,000 keys", kPrelogin, objectOfKeys(5000), 400},
      {"a push beyond 32 MiB", "/api/v1/items", std::string(33 * 1024 * 1024, ' '), 413},
      {"an item of 160,000 keys", "/api/v1/items", "{\"items\":[" + keys + "]}", 400},
      {"31 MiB of empty objects", "/api/v1/items", emptyObjects, 413},
  };
  // Read once before the first case, so memory that stays behind after each body adds up and
  // counts against the limit below.
  const long memoryBefore = server.residentKiB();
  for (const auto& c : cases) {
    RawHttpClient client(server.url());
    client.send(post(c.path, "Content-Length: " + std::to_string(c.body.size()) +
                                 "\r\nAuthorization: Bearer " + token + "\r\n"));
    // The body is far larger than the socket buffers, and the answer may come before all of it is
    // sent. Sending on a second thread lets this one read meanwhile, so neither side waits for the
    // other for ever.
    std::thread sender([&] { client.send(c.body); });
    const RawHttpClient::Answer answer = client.readAnswer(20s);
    // Must come before `client` goes out of scope, since the thread uses it by reference. A fatal
    // assertion above this line would return with the thread still joinable, which ends the whole
    // process.
    sender.join();
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    EXPECT_EQ(healthStatus(server), 200u) << c.name;
  }
  // Both readings are in KiB, so the bound is 256 MiB.
  EXPECT_LT(server.residentKiB() - memoryBefore, 256 * 1024);
}

// `framing` is the Content-Length or Transfer-Encoding line, with its CRLF.
std::string pushHead(const std::string& token, const std::string& framing) {
  return post("/api/v1/items", framing + "Authorization: Bearer " + token + "\r\n");
}

TEST(SyncServerConnectionTest, LargeBodiesTogetherHoldNoMoreThanTheServerAllows) {
  SyncServer server;
  // 33554432 is exactly 32 MiB.
  const std::string framing = "Content-Length: 33554432\r\n";
  // Four accounts on four machines each start two pushes of 32 MiB: 256 MiB on their way, none
  // of it sent yet.
  std::vector<std::unique_ptr<RawHttpClient>> pushes;
  for (int account = 0; account < 4; ++account) {
    const std::string token =
        accessToken(server, "user" + std::to_string(account) + "@example.com");
    for (int i = 0; i < 2; ++i) {
      pushes.push_back(
          std::make_unique<RawHttpClient>(server.url(), "127.0.0." + std::to_string(2 + account)));
      ASSERT_TRUE(pushes.back()->send(pushHead(token, framing)));
    }
  }
  for (auto& push : pushes) EXPECT_EQ(push->readAnswer(300ms).status, 0u); // waited for
  // A fifth account on a new address has used none of its own share, so the 503 can only come from
  // the total being taken.
  const std::string head = pushHead(accessToken(server), framing);
  RawHttpClient oneMore(server.url(), "127.0.0.9");
  oneMore.send(head);
  const RawHttpClient::Answer busy = oneMore.readAnswer(3s);
  EXPECT_EQ(busy.status, 503u);
  EXPECT_NE(busy.body.find("The sync server is busy. Try again in a moment."), std::string::npos)
      << busy.head << busy.body;
  // Gives back 32 MiB, exactly what the next push announces.
  pushes.front()->reset();
  RawHttpClient afterOneWent(server.url(), "127.0.0.9");
  std::this_thread::sleep_for(300ms); // for the server to see the reset
  // The same account and address as the refused push: if that one had left anything counted, this
  // one would not fit either.
  afterOneWent.send(head);
  EXPECT_EQ(afterOneWent.readAnswer(300ms).status, 0u); // taken, and waiting for its body
}

TEST(SyncServerConnectionTest, OneAccountsStalledPushesKeepNoOtherAccountsPushOut) {
  SyncServer server({.clientTimeoutSeconds = 4});
  const std::string mallory = accessToken(server, "mallory@example.com");
  const std::string ada = accessToken(server);
  // Mallory starts eight chunked pushes, each of which may grow to 32 MiB, from eight machines,
  // and sends a byte of each now and then: the account gets its share of the server's memory
  // for large bodies, and no more.
  std::vector<std::unique_ptr<RawHttpClient>> stalled;
  std::vector<unsigned> statuses;
  for (int i = 0; i < 8; ++i) {
    auto push = std::make_unique<RawHttpClient>(server.url(), "127.0.1." + std::to_string(i + 1));
    // A chunked body announces no length, so it has to be counted at the most it may become,
    // though one byte has arrived.
    push->send(pushHead(mallory, "Transfer-Encoding: chunked\r\n") + "1\r\n{\r\n");
    statuses.push_back(push->readAnswer(500ms).status);
    // No answer means the push was taken and is waiting for more. A refused one is closed at the
    // end of this round.
    if (statuses.back() == 0) stalled.push_back(std::move(push));
  }
  // Two pushes at 32 MiB each fill the account's quarter of 256 MiB.
  EXPECT_EQ(stalled.size(), 2u);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 503u), 6);

  const std::string item = R"({"items":[{"id":"a","ciphertext":"QUJD"}]})";
  RawHttpClient adasPush(server.url(), "127.0.0.3");
  adasPush.send(pushHead(ada, "Content-Length: " + std::to_string(item.size()) + "\r\n") + item);
  EXPECT_EQ(adasPush.readAnswer(3s).status, 200u);

  // Pushes that fall behind are let go, however long they keep trickling.
  const auto start = std::chrono::steady_clock::now();
  bool anyOpen = true;
  while (anyOpen && std::chrono::steady_clock::now() - start < 8s) {
    anyOpen = false;
    // `|=` still calls send() once anyOpen is true. With `||` the remaining pushes would be
    // skipped and could be dropped for silence, which is not what is tested: a byte every 200 ms
    // never leaves a gap near the 4 s time-out.
    for (auto& push : stalled) anyOpen |= push->send("1\r\n \r\n");
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_FALSE(anyOpen);
}

TEST(SyncServerConnectionTest, OneClientHoldsOnlyItsShareOfConnectionsAndBodiesMustKeepComing) {
  SyncServer server({.clientTimeoutSeconds = 3});
  ASSERT_EQ(healthStatus(server), 200u);
  std::this_thread::sleep_for(300ms); // until the server has seen that client close
  const int before = server.openDescriptors();
  // One machine opens 150 connections, each starting a sign-in body it then sends a byte at a
  // time; the server keeps 128 of them, and closes the others at once.
  std::vector<std::unique_ptr<RawHttpClient>> trickles;
  for (int i = 0; i < 150; ++i) {
    trickles.push_back(std::make_unique<RawHttpClient>(server.url(), "127.0.0.2"));
    trickles.back()->send(post(kPrelogin, "Content-Length: 60000\r\n") + "{");
  }
  // The first 128 came first and keep their places; the 22 after them are over the share.
  for (std::size_t i = 128; i < trickles.size(); ++i) EXPECT_TRUE(trickles[i]->closedWithin(1s));
  EXPECT_LE(server.openDescriptors() - before, 128);
  EXPECT_EQ(healthStatus(server), 200u); // everyone else is still served

  const auto start = std::chrono::steady_clock::now();
  bool anyOpen = true;
  while (anyOpen && std::chrono::steady_clock::now() - start < 7s) {
    anyOpen = false;
    // Five bytes a second never pause for the 3 s of the time-out, yet the 60,000 announced would
    // take over three hours. Only a demand on the pace can close these within the 7 s.
    for (std::size_t i = 0; i < 128; ++i) anyOpen |= trickles[i]->send(" ");
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_FALSE(anyOpen) << "a body sent a byte at a time was read for ever";
  EXPECT_TRUE(waitFor([&] { return server.openDescriptors() <= before; }, 3s));
}

TEST(SyncServerConnectionTest, ABodyThatKeepsItsPaceMayTakeLongerThanTheTimeOut) {
  SyncServer server({.clientTimeoutSeconds = 1});
  const std::string body =
      R"({"email":"ada@example.com","padding":")" + std::string(60000, 'a') + R"("})";
  RawHttpClient client(server.url());
  client.send(post(kPrelogin, "Content-Length: " + std::to_string(body.size()) + "\r\n"));
  // About 30 KB a second, for 2 s.
  for (std::size_t sent = 0; sent < body.size(); sent += 6000) {
    // The body has 60,040 bytes, so this makes eleven pieces, the last of 40 bytes, over about 2.2
    // s. That is more than twice the time-out, so a fixed deadline for the whole body would make a
    // later send or the answer fail.
    ASSERT_TRUE(client.send(std::string_view(body).substr(sent, 6000))) << sent;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(client.readAnswer(3s).status, 200u);
}

TEST(SyncServerConnectionTest, RequestsSentFarAheadAreReadOnlyAsTheyAreAnswered) {
  SyncServer server;
  std::string burst;
  for (int i = 0; i < 8192; ++i) burst += healthRequest();
  // Two clients send /health requests without waiting, as fast as the server lets them, and
  // read the answers as they come.
  struct Flood {
    explicit Flood(const std::string& url) : client(url) { client.limitSendBuffer(256 * 1024); }
    RawHttpClient client;
    // `sent` counts bytes and `answered` counts requests. Each is written by one thread and read
    // by the test while the flood runs, hence atomic.
    std::atomic<long long> sent = 0;
    std::atomic<long long> answered = 0;
  };
  std::atomic<bool> stop = false;
  std::vector<std::unique_ptr<Flood>> floods;
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // The vector may move its pointers as it grows, but the Flood itself stays where it is, so the
    // threads can hold its plain address.
    Flood* flood = floods.emplace_back(std::make_unique<Flood>(server.url())).get();
    // Sending and reading need a thread each: a single one blocked in send() would stop reading,
    // and the answers would pile up.
    threads.emplace_back([flood, &stop, &burst] {
      while (!stop && flood->client.send(burst))
        flood->sent += static_cast<long long>(burst.size());
    });
    threads.emplace_back([flood, &stop] {
      while (!stop && flood->client.readAnswer(2s).status == 200) ++flood->answered;
    });
  }
  // Meanwhile someone else is served.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(healthStatus(server), 200u);
    std::this_thread::sleep_for(100ms);
  }
  for (const auto& flood : floods) {
    // What was sent and not yet answered: what the server holds, and what the sockets hold on
    // the way (the client's send buffer is kept small).
    const long long waiting =
        flood->sent - flood->answered * static_cast<long long>(healthRequest().size());
    // 8 MiB. A server that read ahead without limit would let this figure grow for as long as the
    // flood lasts.
    EXPECT_LT(waiting, 8LL << 20) << flood->answered << " answered";
    // Without this, a server that took nothing in would pass the bound above.
    EXPECT_GT(flood->answered, 0);
  }
  // Raised before finishSending(), so that no sender starts another burst. All threads are joined
  // before the test returns, because they use `floods`, `stop` and `burst`.
  stop = true;
  for (auto& flood : floods) flood->client.finishSending();
  for (auto& thread : threads) thread.join();
}

TEST(SyncServerConnectionTest, RequestsSentBeforeTheClientStopsSendingAreAllAnswered) {
  SyncServer server;
  std::string five;
  for (int i = 0; i < 5; ++i) five += healthRequest();
  // Repeated because the end of the input may reach the server together with the requests or after
  // some are answered, and both must work.
  for (int round = 0; round < 20; ++round) {
    RawHttpClient client(server.url());
    client.send(five);
    // Ends only the sending side; the client still reads. The server must not take this for a
    // client that has gone.
    client.finishSending();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(client.readAnswer(3s).status, 200u) << round << ", " << i;
    EXPECT_TRUE(client.closedWithin(3s)) << round;
  }
}

TEST(SyncServerConnectionTest, RequestsAreReadAsHttpSaysAndRefusalsOfHeadHaveNoBody) {
  SyncServer server;
  const std::string chunked = post(kPrelogin, "Transfer-Encoding: chunked\r\n");
  const std::string body = R"({"email":"ada@example.com"})"; // a sign-in's first step
  // Hexadecimal for the 27 bytes of `body`, so the two must be changed together.
  const std::string size = "1b";
  // %61 is "a", so the escaped path is /health again. Chunk lines must end in CRLF even though a
  // head may use bare line feeds.
  const struct {
    const char* name;
    std::string sent;
    unsigned status;
  } cases[] = {
      {"an absolute target", "GET http://localhost:1/health HTTP/1.1\r\nHost: a\r\n\r\n", 200},
      {"an escaped path", "GET /he%61lth HTTP/1.1\r\nHost: a\r\n\r\n", 200},
      {"whole chunks", chunked + size + ";a=b\r\n" + body + "\r\n0\r\n\r\n", 200},
      {"chunk lines ending in bare line feeds", chunked + size + "\n" + body + "\n0\n\n", 400},
      {"a control character in a chunk extension",
       chunked + size + ";a\x01\r\n" + body + "\r\n0\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    RawHttpClient client(server.url());
    client.send(c.sent);
    EXPECT_EQ(client.readAnswer(3s).status, c.status) << c.name;
  }

  RawHttpClient head(server.url());
  head.send("HEAD /health HTTP/1.1\r\nHost: a\r\nX-A: a\x01\r\n\r\n");
  // Read raw up to the close, since a body sent by mistake would show only as bytes after the
  // blank line.
  const std::string refused = head.readToEnd(5s);
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 400 ")) << refused;
  EXPECT_TRUE(refused.ends_with("\r\n\r\n")) << refused; // the head, and no body after it

  // HTTP/1.0 knows no "100 Continue": its body comes without one.
  RawHttpClient old(server.url());
  old.send("POST /api/v1/auth/prelogin HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nExpect: 100-continue\r\n\r\n");
  // Neither an interim answer nor a final one may come while the body is missing.
  EXPECT_EQ(old.readAnswer(500ms).status, 0u);
  old.send(body);
  EXPECT_EQ(old.readAnswer(3s).status, 200u);
}

TEST(SyncServerConnectionTest, RunningOutOfDescriptorsIsSurvivedAndSaidOnce) {
  SyncServer server({.descriptorLimit = 48});
  ASSERT_EQ(healthStatus(server), 200u);
  std::this_thread::sleep_for(300ms); // until the server has seen that client close
  std::vector<std::unique_ptr<RawHttpClient>> idle;
  // More clients than the server has descriptors for. The kernel completes the connections the
  // server cannot accept yet and keeps them queued.
  for (int i = 0; i < 80; ++i) idle.push_back(std::make_unique<RawHttpClient>(server.url()));
  const std::string shortage = "run out of file descriptors";
  ASSERT_TRUE(waitFor([&] { return server.log().find(shortage) != std::string::npos; }))
      << server.log();
  std::this_thread::sleep_for(500ms); // several tries to accept in the meantime
  const std::string log = server.log();
  // The first and last place where the text is found are the same only if it occurs once; that it
  // occurs at all was asserted above.
  EXPECT_EQ(log.find(shortage), log.rfind(shortage)) << log;
  // Closing the idle clients frees the server's descriptors, so the next request can be accepted
  // without a restart.
  idle.clear();
  EXPECT_EQ(healthStatus(server), 200u);
  EXPECT_NE(server.log().find("accepted again"), std::string::npos);
}

} // namespace
} // namespace vesk::testing
