#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vesk::testing {

// A plain TCP client for what an HTTP library does not send: half requests, framing that
// disagrees, pauses and abrupt closes. Every wait has a time limit.
class RawHttpClient {
public:
  struct Answer {
    unsigned status = 0; // 0: the connection closed, or nothing came in time
    std::string head;
    std::string body;
  };

  // Connects to "http://host:port" (IPv4); connected() says whether it could. With `from` (an
  // address of 127.0.0.0/8), it connects from there: to the server, another client.
  explicit RawHttpClient(const std::string& url, const std::string& from = "");
  RawHttpClient(const RawHttpClient&) = delete;
  RawHttpClient& operator=(const RawHttpClient&) = delete;
  ~RawHttpClient();

  bool connected() const { return m_socket >= 0; }
  // Whether all of it went out (false once the server has closed).
  bool send(std::string_view bytes);
  // The next answer: its head and as many body bytes as its Content-Length says.
  Answer readAnswer(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Whether the server closed the connection within limit; what it sent before is dropped.
  bool closedWithin(std::chrono::milliseconds limit);
  // Closes with a reset instead of an orderly close.
  void reset();
  // Keeps at most about this much of what is sent waiting in this side's socket buffer.
  void limitSendBuffer(int bytes);
  // Says that nothing more will be sent; answers can still be read.
  void finishSending();
  // Everything the server sends until it closes, or until the limit; nothing of it is read as an
  // answer, so that what follows an answer's head shows.
  std::string readToEnd(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
  // Reads what is there within the limit into m_pending; false at the end of the stream.
  bool readMore(std::chrono::steady_clock::time_point deadline);

  int m_socket = -1;
  std::string m_pending;
};

// "GET /health" as a keep-alive request.
std::string healthRequest();

} // namespace vesk::testing
