#pragma once

#include "server/http_request_parser.h"
#include "server/http_types.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::sync {

class HttpConnection;

// The slowest a request's body may arrive, on average, once the client's time-out has passed.
constexpr std::size_t kMinBodyRate = 16 * 1024; // bytes per second

// What a request may send as its body, known from its head: at most `bytes`, or nothing at all
// when it is refused.
struct BodyAllowance {
  std::size_t bytes = 0;
  std::optional<HttpRefusal> refusal;
  // Gives back the server memory the body was promised, once its answer is out or the connection
  // closes; empty when nothing was promised.
  std::function<void()> release;
};

// What a connection asks of the server it belongs to.
struct HttpConnectionEvents {
  std::function<BodyAllowance(const RequestHead&, const std::string& remoteAddress)> bodyAllowance;
  // A whole request, to be answered through respond(), now or later.
  std::function<void(const std::shared_ptr<HttpConnection>&, RequestHead, std::string body)>
      request;
  // The connection answered on its own, with this status (head is null when it had none).
  std::function<void(const RequestHead* head, unsigned status)> refused;
  // The connection is closed and may be let go.
  std::function<void(HttpConnection*)> closed;
};

// One client's connection: it reads one request at a time, hands it on, writes its answer and
// reads the next; it reads nothing more while a request is being answered, and never holds more
// than a request head's worth of what the client sent ahead. Requests that came before the client
// closed its side are all answered. The connection closes when the client goes away, stays idle
// for `timeout`, takes longer than that to send a request's head, pauses longer than that within
// a body or while taking an answer, sends a body more slowly than kMinBodyRate on average once
// `timeout` has passed, or sends what is not HTTP (answered first, then closed).
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
  // Takes the accepted socket, whose peer is at remoteAddress; with a certificate the client
  // must speak TLS.
  HttpConnection(GSocket* socket, std::string remoteAddress, GTlsCertificate* certificate,
                 std::chrono::milliseconds timeout, HttpConnectionEvents& events);
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;
  ~HttpConnection();

  void start();
  // The answer to the request handed on last.
  void respond(Reply reply);
  // Closes at once; `closed` is told.
  void close();
  const std::string& remoteAddress() const { return m_remoteAddress; }

private:
  enum class Phase { handshake, idle, head, body, handling, writing, lingering, closed };
  // What follows an answer once it is out.
  enum class After { nextRequest, close, linger };

  static void handshakeDone(GObject* source, GAsyncResult* result, gpointer self);
  static gboolean readable(GObject* stream, gpointer self);
  static gboolean writable(GObject* stream, gpointer self);
  static gboolean timedOut(gpointer self);
  static gboolean takePending(gpointer self);

  // Reads once into the input; false when nothing came (the connection may have closed).
  bool readSome();
  void readWhatCame();
  // What the client sent that no request has taken yet.
  std::string_view unread() const;
  void consume(std::size_t bytes);
  void takeInput();
  void takeHead();
  void takeBody();
  // Goes on after a request's part: with a request already read on the next turn of the loop,
  // else with more of the client's input, or closes when the client sends nothing more.
  void readOn();
  void send(std::string head, std::string body, After after);
  void writeWhatIsLeft();
  // Takes the next piece of a streamed answer to write; false when the connection closed.
  bool nextPiece();
  void written();
  // Answers with an error of the HTTP layer and closes once it is out.
  void refuse(const HttpRefusal& refusal, const RequestHead* head);
  // Gives back what the current request's allowance held.
  void release();
  void watchInput(bool on);
  void watchOutput(bool on);
  void armTimer(std::chrono::milliseconds after);
  // The time-out while a body comes: a pause of `timeout`, or falling behind kMinBodyRate.
  void armBodyTimer();

  GSocket* m_socket;
  GIOStream* m_stream = nullptr;
  std::string m_remoteAddress;
  std::chrono::milliseconds m_timeout;
  HttpConnectionEvents& m_events;
  Phase m_phase = Phase::handshake;
  GCancellable* m_cancellable;
  GSource* m_inputSource = nullptr;
  GSource* m_outputSource = nullptr;
  guint m_timer = 0;
  guint m_pending = 0; // takes a pipelined request on the next turn

  std::string m_input;
  std::size_t m_taken = 0; // of m_input, by the requests read so far
  bool m_inputEnded = false;
  std::size_t m_headChecked = 0;
  std::size_t m_blankBytes = 0; // blank lines dropped before the head being read
  std::optional<RequestHead> m_head;
  std::optional<BodyReader> m_body;
  std::chrono::steady_clock::time_point m_bodyStarted;
  std::size_t m_bodyReceived = 0;
  std::string m_outHead;
  std::string m_outBody;
  std::size_t m_outSent = 0;
  After m_after = After::nextRequest;
  std::function<bool(std::string&)> m_bodyStream;
  bool m_chunkedOut = false;
  std::size_t m_discarded = 0;
  std::function<void()> m_release; // of the current request's allowance
};

} // namespace vesk::sync
