#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vesk::testing {

// An HTTP server on 127.0.0.1 (an ephemeral port) inside the test process, on its main loop,
// answering each request as the test scripts it and keeping every request it saw.
class ScriptServer {
public:
  struct Request {
    std::string method;
    std::string path; // with the query, if any
    std::string authorization;
    std::string contentType;
    std::string accept;
    std::string body;
  };
  struct Reply {
    unsigned status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0}; // answered after this long
    std::map<std::string, std::string> headers; // more headers of the answer
  };
  using Script = std::function<Reply(const Request&)>;

  enum class Transport { http, httpsSelfSigned };
  // httpsSelfSigned serves TLS with a certificate made for this server alone, which no client
  // trusts.
  explicit ScriptServer(Transport transport = Transport::http);
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  // The answer for method and path (without the query); unscripted requests get 404.
  void on(const std::string& method, const std::string& path, Script script);
  void on(const std::string& method, const std::string& path, Reply reply);

  // "http://127.0.0.1:port" ("https://" with TLS)
  std::string url() const;
  const std::vector<Request>& requests() const { return m_requests; }
  int count(const std::string& method, const std::string& path) const;

private:
  static void handle(SoupServer* server, SoupServerMessage* message, const char* path,
                     GHashTable* query, gpointer self);

  Transport m_transport;
  SoupServer* m_server;
  std::map<std::string, Script> m_scripts;
  std::vector<Request> m_requests;
  std::vector<guint> m_delays;
};

} // namespace vesk::testing
