// vesk-sync against clients that are slow, broken or rude, over plain sockets.
#include "tests/support/raw_http_client.h"
#include "tests/support/sync_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kPrelogin[] = "/api/v1/auth/prelogin";

std::string post(const std::string& path, const std::string& headers) {
  return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n";
}

unsigned healthStatus(const SyncServer& server) {
  RawHttpClient client(server.url());
  client.send(healthRequest());
  return client.readAnswer(5s).status;
}

TEST(SyncServerConnectionTest, ConnectionsTheirClientsCloseGiveTheirDescriptorsBack) {
  SyncServer server;
  ASSERT_EQ(healthStatus(server), 200u);
  std::this_thread::sleep_for(300ms); // until the server has seen that client close
  const int before = server.openDescriptors();
  for (int i = 0; i < 100; ++i) {
    RawHttpClient client(server.url());
    ASSERT_TRUE(client.send(healthRequest()));
    ASSERT_EQ(client.readAnswer().status, 200u) << i;
    if (i % 2) client.reset();
  }
  // Long before the idle time-out: the server notices each close as it happens.
  EXPECT_TRUE(waitFor([&] { return server.openDescriptors() == before; }, 3s))
      << server.openDescriptors() << " open, " << before << " before";
}

TEST(SyncServerConnectionTest, RequestsSentWithoutWaitingAreAnsweredInOrder) {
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
  std::vector<std::unique_ptr<RawHttpClient>> clients;
  for (const auto& c : cases) {
    clients.push_back(std::make_unique<RawHttpClient>(server.url()));
    ASSERT_TRUE(clients.back()->send(c.sent)) << c.name;
  }
  // A head that keeps trickling in, a byte at a time, is cut off all the same.
  RawHttpClient trickle(server.url());
  const auto start = std::chrono::steady_clock::now();
  bool open = true;
  for (char c : std::string("GET /health HTTP/1.1\r\nHost: localhost\r\nX-Slow: abcdefghij")) {
    open = trickle.send(std::string(1, c));
    if (!open) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(open && !trickle.closedWithin(1s)) << "a trickled head was read for ever";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    EXPECT_TRUE(clients[i]->closedWithin(3s)) << cases[i].name;
  }
  EXPECT_EQ(healthStatus(server), 200u);
}

TEST(SyncServerConnectionTest, WhatCannotBeReadIsAnsweredAndTheConnectionClosed) {
  SyncServer server;
  const std::string smuggled = healthRequest();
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
  const std::string chunk = "4000\r\n" + std::string(0x4000, ' ') + "\r\n";
  for (int i = 0; i < 64 && client.send(chunk); ++i) {
  }
  EXPECT_EQ(client.readAnswer(3s).status, 413u);
}

std::string objectOfKeys(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

// A new account's access token.
std::string accessToken(const SyncServer& server) {
  const std::string body =
      R"({"email":"ada@example.com","master_password_hash":"h","kdf":{},"kdf_salt":"s",)"
      R"("protected_vault_key":"k","device":{"id":"d"}})";
  RawHttpClient client(server.url());
  client.send(
      post("/api/v1/auth/register", "Content-Length: " + std::to_string(body.size()) + "\r\n") +
      body);
  const auto answer = nlohmann::json::parse(client.readAnswer().body, nullptr, false);
  return answer.is_object() ? answer.value("access_token", "") : "";
}

TEST(SyncServerConnectionTest, BodiesOfTheWrongShapeAreRefusedAndForgotten) {
  SyncServer server;
  const std::string token = accessToken(server);
  ASSERT_FALSE(token.empty());
  const std::string keys = objectOfKeys(160000);
  std::string emptyObjects = "{\"items\":[{}";
  while (emptyObjects.size() < 31 * 1024 * 1024) emptyObjects += ",{}";
  emptyObjects += "]}";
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
  const long memoryBefore = server.residentKiB();
  for (const auto& c : cases) {
    RawHttpClient client(server.url());
    client.send(post(c.path, "Content-Length: " + std::to_string(c.body.size()) +
                                 "\r\nAuthorization: Bearer " + token + "\r\n"));
    std::thread sender([&] { client.send(c.body); });
    const RawHttpClient::Answer answer = client.readAnswer(20s);
    sender.join();
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    EXPECT_EQ(healthStatus(server), 200u) << c.name;
  }
  EXPECT_LT(server.residentKiB() - memoryBefore, 256 * 1024);
}

TEST(SyncServerConnectionTest, LargeBodiesTogetherHoldNoMoreThanTheServerAllows) {
  SyncServer server;
  const std::string token = accessToken(server);
  const std::string head =
      post("/api/v1/items", "Content-Length: 33554432\r\nAuthorization: Bearer " + token + "\r\n");
  std::vector<std::unique_ptr<RawHttpClient>> pushes;
  for (int i = 0; i < 8; ++i) { // 256 MiB on their way, none of it sent yet
    pushes.push_back(std::make_unique<RawHttpClient>(server.url()));
    ASSERT_TRUE(pushes.back()->send(head));
  }
  for (auto& push : pushes) EXPECT_EQ(push->readAnswer(300ms).status, 0u); // waited for
  RawHttpClient oneMore(server.url());
  oneMore.send(head);
  const RawHttpClient::Answer busy = oneMore.readAnswer(3s);
  EXPECT_EQ(busy.status, 503u);
  EXPECT_NE(busy.body.find("The sync server is busy. Try again in a moment."), std::string::npos)
      << busy.head << busy.body;
  pushes.front()->reset();
  RawHttpClient afterOneWent(server.url());
  std::this_thread::sleep_for(300ms); // for the server to see the reset
  afterOneWent.send(head);
  EXPECT_EQ(afterOneWent.readAnswer(300ms).status, 0u); // taken, and waiting for its body
}

TEST(SyncServerConnectionTest, RunningOutOfDescriptorsIsSurvivedAndSaidOnce) {
  SyncServer server({.descriptorLimit = 48});
  ASSERT_EQ(healthStatus(server), 200u);
  std::this_thread::sleep_for(300ms); // until the server has seen that client close
  std::vector<std::unique_ptr<RawHttpClient>> idle;
  for (int i = 0; i < 80; ++i) idle.push_back(std::make_unique<RawHttpClient>(server.url()));
  const std::string shortage = "run out of file descriptors";
  ASSERT_TRUE(waitFor([&] { return server.log().find(shortage) != std::string::npos; }))
      << server.log();
  std::this_thread::sleep_for(500ms); // several tries to accept in the meantime
  const std::string log = server.log();
  EXPECT_EQ(log.find(shortage), log.rfind(shortage)) << log;
  idle.clear();
  EXPECT_EQ(healthStatus(server), 200u);
  EXPECT_NE(server.log().find("accepted again"), std::string::npos);
}

} // namespace
} // namespace vesk::testing
