// vesk-sync under clients that go idle, close rudely or attack it. First it opens 5,000
// connections from many loopback addresses that stall in every way a request can (nothing sent,
// half a head, half a body, a reset), sends 2,000 normal requests meanwhile, then waits for the
// server to let the stalled ones go and compares its descriptors, memory and /health latency with
// where they started. Then, for 25 s, four connections send /health requests without waiting for
// answers as fast as the server takes them, 300 connections from one address send sign-in bodies
// a byte every 5 s, and one account sends eight pushes the same way; meanwhile it measures
// /health, the server's memory, and whether another account's pushes go through. Run with
// bench/with-sync-server.sh sync_soak.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kNormalRequests = 2000;

sockaddr_in g_server{};
int g_serverPid = 0;
int g_stalledConnections = 5000; // the first argument after the address changes it

void parseUrl(const std::string& url) {
  const std::size_t hostStart = url.find("://") + 3;
  const std::size_t colon = url.rfind(':');
  g_server.sin_family = AF_INET;
  g_server.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(colon + 1))));
  inet_pton(AF_INET, url.substr(hostStart, colon - hostStart).c_str(), &g_server.sin_addr);
}

// A connection from the given loopback address (the server counts each as another client), or
// from the usual one.
int connectToServer(const std::string& from = "") {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  const bool bound =
      from.empty() || (inet_pton(AF_INET, from.c_str(), &source.sin_addr) == 1 &&
                       bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0);
  if (fd >= 0 && bound &&
      connect(fd, reinterpret_cast<sockaddr*>(&g_server), sizeof g_server) == 0) {
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

void sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// One answer on a keep-alive connection: its status and body (0 when it did not come).
std::pair<int, std::string> readAnswer(int fd) {
  std::string input;
  char buffer[65536];
  const auto deadline = Clock::now() + 10s;
  std::size_t headEnd = std::string::npos;
  std::size_t length = 0;
  while (Clock::now() < deadline) {
    if (headEnd == std::string::npos && (headEnd = input.find("\r\n\r\n")) != std::string::npos) {
      std::string lower = input.substr(0, headEnd);
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      const std::size_t at = lower.find("content-length:");
      length = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15));
      if (lower.find("transfer-encoding: chunked") != std::string::npos) length = SIZE_MAX;
    }
    if (headEnd != std::string::npos) {
      const std::string body = input.substr(headEnd + 4);
      if (length == SIZE_MAX ? body.size() >= 5 && body.ends_with("0\r\n\r\n")
                             : body.size() >= length) {
        return {std::stoi(input.substr(9, 3)), body};
      }
    }
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, 1000) <= 0) continue;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    input.append(buffer, static_cast<std::size_t>(got));
  }
  return {0, ""};
}

std::string request(const std::string& method, const std::string& path, const std::string& body,
                    const std::string& token = "") {
  std::string text = method + " " + path + " HTTP/1.1\r\nHost: bench\r\n";
  if (!token.empty()) text += "Authorization: Bearer " + token + "\r\n";
  if (!body.empty() || method == "POST") {
    text +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return text + "\r\n" + body;
}

int openDescriptors() {
  const std::string folder = "/proc/" + std::to_string(g_serverPid) + "/fd";
  DIR* entries = opendir(folder.c_str());
  if (!entries) return -1;
  int count = 0;
  while (readdir(entries)) ++count;
  closedir(entries);
  return count - 2; // "." and ".."
}

long residentKiB() {
  std::ifstream status("/proc/" + std::to_string(g_serverPid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The median and the largest time of `count` /health requests on one connection, in ms.
std::pair<double, double> healthLatency(int count) {
  const int fd = connectToServer();
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    sendAll(fd, request("GET", "/health", ""));
    if (readAnswer(fd).first != 200) std::fprintf(stderr, "a health check failed\n");
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  close(fd);
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

// The ways a client stalls or goes; every fifth connection is reset once its bytes are out.
const char* const kStalls[] = {
    "",
    "GET /health HTTP/1.1\r\nHost: bench\r\nX-Half: ",
    "POST /api/v1/auth/prelogin HTTP/1.1\r\nHost: bench\r\nContent-Length: 100\r\n\r\n{\"em",
    "POST /api/v1/auth/prelogin HTTP/1.1\r\nHost: bench\r\nTransfer-Encoding: "
    "chunked\r\n\r\n40\r\n",
    "GET /health HTTP/1.1\r\nHost: bench\r\n\r\n",
};

std::vector<int> openStalledConnections() {
  std::vector<int> open;
  for (int i = 0; i < g_stalledConnections; ++i) {
    // 40 from each address, within what the server keeps open for one client.
    const int fd = connectToServer("127.0.2." + std::to_string(1 + i / 40 % 250));
    if (fd < 0) {
      std::fprintf(stderr, "connection %d could not be made\n", i);
      continue;
    }
    sendAll(fd, kStalls[i % 5]);
    if (i % 5 == 4 && (i / 5) % 2 == 0) { // a reset after a whole request
      const linger abrupt{.l_onoff = 1, .l_linger = 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
      close(fd);
    } else {
      open.push_back(fd);
    }
    if (i % 250 == 249) std::this_thread::sleep_for(20ms); // let the listen queue drain
  }
  return open;
}

// A new account's access token.
std::string registerAccount(const std::string& email) {
  const int fd = connectToServer();
  sendAll(fd, request("POST", "/api/v1/auth/register",
                      R"({"email":")" + email +
                          R"(","master_password_hash":"h","kdf":{},)"
                          R"("kdf_salt":"s","protected_vault_key":"k","device":{"id":"soak"}})"));
  const std::string answer = readAnswer(fd).second;
  close(fd);
  const std::size_t at = answer.find("\"access_token\":\"");
  if (at == std::string::npos) return "";
  return answer.substr(at + 16, answer.find('"', at + 16) - at - 16);
}

std::string pushOfOneItem(int index, const std::string& token) {
  return request("POST", "/api/v1/items",
                 R"({"items":[{"id":"item)" + std::to_string(index % 50) + R"(","ciphertext":")" +
                     std::string(1400, 'A') + R"("}]})",
                 token);
}

// A device's requests: prelogin, health, a push of one item and a sync, over and over.
int normalRequests(const std::string& token) {
  const int fd = connectToServer();
  int failures = 0;
  for (int i = 0; i < kNormalRequests; ++i) {
    std::string text;
    switch (i % 4) {
    case 0:
      text = request("POST", "/api/v1/auth/prelogin", R"({"email":"soak@example.com"})");
      break;
    case 1: text = request("GET", "/health", ""); break;
    case 2: text = pushOfOneItem(i, token); break;
    default: text = request("GET", "/api/v1/sync?since=" + std::to_string(i), "", token); break;
    }
    sendAll(fd, text);
    if (readAnswer(fd).first != 200) ++failures;
  }
  close(fd);
  return failures;
}

// What the server went through under attack.
struct UnderAttack {
  double healthMedian = 0;
  double healthSlowest = 0;
  int healthFailures = 0;
  long memoryPeak = 0;
  int pushes = 0;
  int pushesThrough = 0;
  long floodAnswers = 0;
  int descriptorsPeak = 0;
};

// Four connections that send /health requests far ahead of their answers, which they read.
struct Flood {
  std::atomic<bool> stop = false;
  std::atomic<long> answers = 0;
  std::vector<int> sockets;
  std::vector<std::thread> threads;

  void start() {
    std::string burst;
    for (int i = 0; i < 8192; ++i) burst += request("GET", "/health", "");
    for (int i = 0; i < 4; ++i) {
      const int fd = connectToServer("127.0.3." + std::to_string(i + 1));
      sockets.push_back(fd);
      threads.emplace_back([this, fd, burst] {
        while (!stop) sendAll(fd, burst);
      });
      threads.emplace_back([this, fd] {
        char buffer[65536];
        while (!stop) {
          const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
          if (got <= 0) return;
          const std::string_view text(buffer, static_cast<std::size_t>(got));
          for (std::size_t at = text.find("HTTP/1.1 "); at != std::string_view::npos;
               at = text.find("HTTP/1.1 ", at + 1)) {
            ++answers;
          }
        }
      });
    }
  }
  void end() {
    stop = true;
    for (int fd : sockets) shutdown(fd, SHUT_RDWR);
    for (auto& thread : threads) thread.join();
    for (int fd : sockets) close(fd);
  }
};

UnderAttack attack(const std::string& victim, const std::string& attacker) {
  Flood flood;
  flood.start();
  // Bodies that come a byte every 5 s: sign-ins from one address, pushes of one account.
  std::vector<int> trickles;
  for (int i = 0; i < 300; ++i) {
    const int fd = connectToServer("127.0.4.1");
    if (fd < 0) continue;
    sendAll(fd, "POST /api/v1/auth/prelogin HTTP/1.1\r\nHost: bench\r\nContent-Length: 60000\r\n"
                "\r\n{");
    trickles.push_back(fd);
  }
  for (int i = 0; i < 8; ++i) {
    const int fd = connectToServer("127.0.5." + std::to_string(i + 1));
    if (fd < 0) continue;
    sendAll(fd, "POST /api/v1/items HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + attacker +
                    "\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n{\r\n");
    trickles.push_back(fd);
  }

  UnderAttack seen;
  std::vector<double> times;
  const int health = connectToServer();
  const auto start = Clock::now();
  auto nextTrickle = start + 5s;
  auto nextPush = start + 1s;
  while (Clock::now() - start < 25s) {
    const auto asked = Clock::now();
    sendAll(health, request("GET", "/health", ""));
    if (readAnswer(health).first != 200) ++seen.healthFailures;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    seen.memoryPeak = std::max(seen.memoryPeak, residentKiB());
    seen.descriptorsPeak = std::max(seen.descriptorsPeak, openDescriptors());
    if (Clock::now() >= nextTrickle) {
      for (int fd : trickles) send(fd, "1\r\n \r\n", 6, MSG_NOSIGNAL | MSG_DONTWAIT);
      nextTrickle += 5s;
    }
    if (Clock::now() >= nextPush) { // another account's device pushes, on a connection of its own
      const int fd = connectToServer();
      sendAll(fd, pushOfOneItem(seen.pushes, victim));
      ++seen.pushes;
      if (readAnswer(fd).first == 200) ++seen.pushesThrough;
      close(fd);
      nextPush += 4s;
    }
    std::this_thread::sleep_for(20ms);
  }
  close(health);
  flood.end();
  for (int fd : trickles) close(fd);
  seen.floodAnswers = flood.answers;
  std::sort(times.begin(), times.end());
  seen.healthMedian = times[times.size() / 2];
  seen.healthSlowest = times.back();
  return seen;
}

} // namespace

int main(int argc, char** argv) {
  const char* pid = std::getenv("VESK_SYNC_PID");
  if (argc < 2 || !pid) {
    std::fprintf(stderr, "Run with bench/with-sync-server.sh sync_soak.\n");
    return 2;
  }
  parseUrl(argv[1]);
  g_serverPid = std::atoi(pid);
  if (argc > 2) g_stalledConnections = std::atoi(argv[2]);
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);

  // The server's first allocations and its first write (the database's journal files open then),
  // before anything is measured.
  const std::string token = registerAccount("soak@example.com");
  const std::string attacker = registerAccount("attacker@example.com");
  healthLatency(200);
  std::this_thread::sleep_for(500ms);
  const int fdsBefore = openDescriptors();
  const long memoryBefore = residentKiB();
  const auto [medianBefore, worstBefore] = healthLatency(200);

  const auto start = Clock::now();
  std::vector<int> stalled = openStalledConnections();
  const double opened = std::chrono::duration<double>(Clock::now() - start).count();
  const int failures = normalRequests(token);
  const double served = std::chrono::duration<double>(Clock::now() - start).count();
  const auto [medianLoaded, worstLoaded] = healthLatency(200);
  std::this_thread::sleep_for(200ms); // for the server to see that connection close
  const int fdsPeak = openDescriptors();
  const long memoryPeak = residentKiB();
  while (openDescriptors() > fdsBefore && Clock::now() - start < 120s) {
    std::this_thread::sleep_for(200ms);
  }
  const double letGo = std::chrono::duration<double>(Clock::now() - start).count();
  for (int fd : stalled) close(fd);
  // The server hands freed memory back to the system at its sweep, once a minute.
  const auto settled = Clock::now();
  while (residentKiB() > memoryBefore + memoryBefore / 10 && Clock::now() - settled < 70s) {
    std::this_thread::sleep_for(500ms);
  }
  const double memoryBack = std::chrono::duration<double>(Clock::now() - start).count();
  std::this_thread::sleep_for(500ms);
  const auto [medianAfter, worstAfter] = healthLatency(200);
  std::this_thread::sleep_for(200ms);
  const int fdsAfter = openDescriptors();
  const long memoryAfter = residentKiB();

  std::printf("%d stalled connections, %d normal requests (%d failed)\n", g_stalledConnections,
              kNormalRequests, failures);
  std::printf("%-28s %10s %10s %10s\n", "", "start", "loaded", "end");
  std::printf("%-28s %10d %10d %10d\n", "server descriptors", fdsBefore, fdsPeak, fdsAfter);
  std::printf("%-28s %10ld %10ld %10ld\n", "server memory (KiB)", memoryBefore, memoryPeak,
              memoryAfter);
  std::printf("%-28s %10.2f %10.2f %10.2f\n", "/health median (ms)", medianBefore, medianLoaded,
              medianAfter);
  std::printf("%-28s %10.2f %10.2f %10.2f\n", "/health slowest (ms)", worstBefore, worstLoaded,
              worstAfter);
  std::printf("opened in %.1f s, requests served by %.1f s, stalled ones let go by %.1f s, "
              "memory back by %.1f s\n",
              opened, served, letGo, memoryBack);
  const bool held = failures == 0 && fdsAfter <= fdsBefore && medianAfter < 5.0 &&
                    memoryAfter <= memoryBefore + memoryBefore / 10;
  std::printf("%s\n", held ? "held: descriptors and memory back, /health under 5 ms" : "NOT HELD");

  const long idle = residentKiB();
  const UnderAttack seen = attack(token, attacker);
  std::printf("\nunder attack for 25 s: 4 floods of /health sent ahead (%ld answered), 300 "
              "sign-in bodies and 8 pushes a byte every 5 s\n",
              seen.floodAnswers);
  std::printf("%-28s %10ld\n", "memory above idle (KiB)", seen.memoryPeak - idle);
  std::printf("%-28s %10d\n", "server descriptors (peak)", seen.descriptorsPeak);
  std::printf("%-28s %10.2f\n", "/health median (ms)", seen.healthMedian);
  std::printf("%-28s %10.2f\n", "/health slowest (ms)", seen.healthSlowest);
  std::printf("%-28s %7d/%d\n", "another account's pushes", seen.pushesThrough, seen.pushes);
  const bool withstood = seen.memoryPeak - idle < 64 * 1024 && seen.healthMedian < 5.0 &&
                         seen.healthSlowest < 100.0 && seen.healthFailures == 0 &&
                         seen.pushesThrough == seen.pushes;
  std::printf("%s\n", withstood ? "withstood: memory, /health and other accounts' pushes held"
                                : "NOT WITHSTOOD");
  return held && withstood ? 0 : 1;
}
