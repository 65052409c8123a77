#include "server/http_connection.h"

#include "server/loop_source.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

namespace vesk::sync {
namespace {

// How much one turn of the loop reads from a connection before others get theirs.
constexpr int kReadsPerTurn = 16;
// Each read asks for this much: under TLS, a read shorter than a record would leave the rest
// decrypted where no watch sees it. A connection reads only while what no request has taken yet
// is a head's worth or less (more is a head too large, or requests sent without waiting, which
// are read as they are answered), so it never holds more than kMaxRequestHead + kReadSize.
constexpr std::size_t kReadSize = 64 * 1024;
// After a refusal the client may still be sending: what it sends is read and dropped for a
// moment, so that closing does not reset the connection before the answer is read.
constexpr std::size_t kMaxDiscarded = 1024 * 1024;
constexpr std::chrono::milliseconds kMaxLinger{2000};
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

const char* reasonOf(unsigned status) {
  switch (status) {
  case 200: return "OK";
  case 303: return "See Other";
  case 400: return "Bad Request";
  case 401: return "Unauthorized";
  case 403: return "Forbidden";
  case 404: return "Not Found";
  case 405: return "Method Not Allowed";
  case 409: return "Conflict";
  case 413: return "Content Too Large";
  case 417: return "Expectation Failed";
  case 429: return "Too Many Requests";
  case 431: return "Request Header Fields Too Large";
  case 500: return "Internal Server Error";
  case 501: return "Not Implemented";
  case 503: return "Service Unavailable";
  case 505: return "HTTP Version Not Supported";
  default: return "";
  }
}

// The current time as HTTP dates are written, in English whatever the locale.
std::string httpDate() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

// Without a length the body is chunked (HTTP/1.1) or ends with the connection (HTTP/1.0).
std::string responseHead(const Reply& reply, std::optional<std::size_t> contentLength,
                         bool keepAlive, bool http11) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) +
                     "\r\nServer: vesk-sync\r\nDate: " + httpDate() +
                     "\r\nContent-Type: " + reply.contentType + "\r\n";
  if (contentLength) {
    head += "Content-Length: " + std::to_string(*contentLength) + "\r\n";
  } else if (http11) {
    head += "Transfer-Encoding: chunked\r\n";
  }
  if (!keepAlive) head += "Connection: close\r\n";
  if (keepAlive && !http11) head += "Connection: keep-alive\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

} // namespace

HttpConnection::HttpConnection(GSocket* socket, std::string remoteAddress,
                               GTlsCertificate* certificate, std::chrono::milliseconds timeout,
                               HttpConnectionEvents& events)
    : m_socket(G_SOCKET(g_object_ref(socket))), m_remoteAddress(std::move(remoteAddress)),
      m_timeout(timeout), m_events(events), m_cancellable(g_cancellable_new()) {
  // Answers go out whole, in as few writes as they can; waiting to fill segments (Nagle) would
  // only hold the last piece of each back until the client's delayed acknowledgement.
  g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
  m_stream = G_IO_STREAM(g_socket_connection_factory_create_connection(socket));
  if (certificate) {
    GIOStream* tls = g_tls_server_connection_new(m_stream, certificate, nullptr);
    g_object_unref(m_stream);
    m_stream = tls; // null without a TLS backend: start() closes it
  }
}

HttpConnection::~HttpConnection() {
  watchInput(false);
  watchOutput(false);
  if (m_timer) g_source_remove(m_timer);
  if (m_pending) g_source_remove(m_pending);
  g_cancellable_cancel(m_cancellable);
  g_socket_close(m_socket, nullptr);
  if (m_stream) g_object_unref(m_stream);
  g_object_unref(m_socket);
  g_object_unref(m_cancellable);
}

void HttpConnection::start() {
  if (!m_stream) {
    close();
    return;
  }
  armTimer(m_timeout);
  if (!G_IS_TLS_CONNECTION(m_stream)) {
    m_phase = Phase::idle;
    watchInput(true);
    return;
  }
  g_tls_connection_handshake_async(G_TLS_CONNECTION(m_stream), G_PRIORITY_DEFAULT, m_cancellable,
                                   &HttpConnection::handshakeDone,
                                   new std::weak_ptr<HttpConnection>(weak_from_this()));
}

void HttpConnection::handshakeDone(GObject* source, GAsyncResult* result, gpointer self) {
  std::unique_ptr<std::weak_ptr<HttpConnection>> weak(
      static_cast<std::weak_ptr<HttpConnection>*>(self));
  const bool shaken = g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, nullptr);
  const std::shared_ptr<HttpConnection> connection = weak->lock();
  if (!connection || connection->m_phase != Phase::handshake) return;
  if (!shaken) {
    connection->close();
    return;
  }
  connection->m_phase = Phase::idle;
  connection->armTimer(connection->m_timeout);
  connection->watchInput(true);
}

gboolean HttpConnection::readable(GObject*, gpointer self) {
  const std::shared_ptr<HttpConnection> keep =
      static_cast<HttpConnection*>(self)->shared_from_this();
  keep->readWhatCame();
  return G_SOURCE_CONTINUE;
}

gboolean HttpConnection::writable(GObject*, gpointer self) {
  const std::shared_ptr<HttpConnection> keep =
      static_cast<HttpConnection*>(self)->shared_from_this();
  keep->writeWhatIsLeft();
  return G_SOURCE_CONTINUE;
}

gboolean HttpConnection::timedOut(gpointer self) {
  const std::shared_ptr<HttpConnection> keep =
      static_cast<HttpConnection*>(self)->shared_from_this();
  keep->m_timer = 0;
  keep->close();
  return G_SOURCE_REMOVE;
}

bool HttpConnection::readSome() {
  GPollableInputStream* input = G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(m_stream));
  // What earlier requests took goes now, once per read rather than once per request.
  m_input.erase(0, m_taken);
  m_taken = 0;
  char buffer[kReadSize];
  GError* error = nullptr;
  const gssize got =
      g_pollable_input_stream_read_nonblocking(input, buffer, sizeof buffer, nullptr, &error);
  if (got < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
    g_error_free(error);
    return false;
  }
  if (error) g_error_free(error);
  if (got < 0 || (got == 0 && m_phase == Phase::lingering)) { // the connection broke, or is done
    close();
    return false;
  }
  if (got == 0) { // the client closed its side: what it sent before is still answered
    m_inputEnded = true;
    watchInput(false);
    return false;
  }
  if (m_phase == Phase::lingering) {
    m_discarded += static_cast<std::size_t>(got);
    if (m_discarded > kMaxDiscarded) close();
  } else {
    m_input.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

void HttpConnection::readWhatCame() {
  for (int turn = 0; turn < kReadsPerTurn && m_phase != Phase::closed; ++turn) {
    const bool got = readSome();
    if (m_phase == Phase::lingering) {
      if (!got) return;
      continue;
    }
    if (got || m_inputEnded) takeInput();
    // One request at a time: what follows it waits until it is answered.
    const bool wantsMore = m_phase == Phase::head || m_phase == Phase::body ||
                           (m_phase == Phase::idle && unread().empty());
    if (!got || !wantsMore) break;
  }
  readOn();
}

std::string_view HttpConnection::unread() const {
  return std::string_view(m_input).substr(m_taken);
}

void HttpConnection::consume(std::size_t bytes) {
  m_taken += bytes;
  if (m_taken < m_input.size()) return;
  m_taken = 0;
  // A connection that once held a full buffer does not keep it while it idles.
  if (m_input.capacity() > kReadSize / 16) {
    std::string().swap(m_input);
  } else {
    m_input.clear();
  }
}

void HttpConnection::readOn() {
  if (m_phase != Phase::idle && m_phase != Phase::head && m_phase != Phase::body) return;
  if (m_phase == Phase::idle && !unread().empty()) {
    // A request the client sent without waiting for the last answer is taken on the next turn
    // of the loop, beside everyone else's: taken here, a long run of them would nest one answer
    // inside the other, and the client would have the loop to itself.
    watchInput(false);
    if (!m_pending) {
      m_pending = g_idle_add_full(G_PRIORITY_DEFAULT, &HttpConnection::takePending, this, nullptr);
    }
    return;
  }
  if (m_inputEnded) {
    close();
    return;
  }
  watchInput(true);
}

void HttpConnection::takeInput() {
  if (m_phase == Phase::idle || m_phase == Phase::head) takeHead();
  if (m_phase == Phase::body) takeBody();
}

void HttpConnection::takeHead() {
  if (unread().empty()) return;
  if (m_phase == Phase::idle) {
    m_phase = Phase::head;
    armTimer(m_timeout); // the whole head must come within it, however slowly it trickles
  }
  // Blank lines before a head are allowed, as many as a head's size at most; they are dropped
  // as they come, so that no stream of them is kept or scanned again.
  if (m_headChecked == 0) {
    const std::size_t blanks = std::min(unread().find_first_not_of("\r\n"), unread().size());
    consume(blanks);
    m_blankBytes += blanks;
    if (m_blankBytes > kMaxRequestHead) {
      refuse(HttpRefusal{431, "The request's headers are too large."}, nullptr);
      return;
    }
    if (unread().empty()) return;
  }
  if (!headMayBeReady(unread(), m_headChecked)) return;
  HeadReading reading = readRequestHead(unread());
  if (reading.refusal) {
    refuse(*reading.refusal, reading.used ? &reading.head : nullptr);
    return;
  }
  if (reading.used == 0) return;
  consume(reading.used);
  m_headChecked = 0;
  m_blankBytes = 0;
  m_head = std::move(reading.head);
  BodyAllowance allowance = m_events.bodyAllowance(*m_head, m_remoteAddress);
  if (allowance.refusal) {
    refuse(*allowance.refusal, &*m_head);
    return;
  }
  m_release = std::move(allowance.release);
  m_body.emplace(*m_head, allowance.bytes);
  if (m_body->state() == BodyReader::State::refused) {
    refuse(m_body->refusal(), &*m_head);
    return;
  }
  if (m_head->expectContinue && m_body->state() == BodyReader::State::reading && unread().empty()) {
    // A client that waits for this sends its body anyway after a moment, so a full socket
    // buffer (on a connection that has sent nothing yet) is no reason to wait here.
    g_pollable_output_stream_write_nonblocking(
        G_POLLABLE_OUTPUT_STREAM(g_io_stream_get_output_stream(m_stream)), kContinue,
        sizeof kContinue - 1, nullptr, nullptr);
  }
  m_phase = Phase::body;
  m_bodyStarted = std::chrono::steady_clock::now();
  m_bodyReceived = 0;
  armBodyTimer();
}

void HttpConnection::takeBody() {
  const std::size_t used = m_body->feed(unread());
  consume(used);
  if (m_body->state() == BodyReader::State::refused) {
    refuse(m_body->refusal(), &*m_head);
    return;
  }
  if (m_body->state() == BodyReader::State::reading) {
    m_bodyReceived += used;
    if (used > 0) armBodyTimer();
    return;
  }
  m_phase = Phase::handling;
  watchInput(false);
  if (m_timer) g_source_remove(m_timer);
  m_timer = 0;
  std::string body = std::move(m_body->body());
  m_body.reset();
  m_events.request(shared_from_this(), *m_head, std::move(body));
}

void HttpConnection::respond(Reply reply) {
  if (m_phase != Phase::handling) return;
  const bool head = m_head->method == "HEAD";
  const bool http11 = m_head->http11;
  if (reply.stream) {
    // HTTP/1.0 knows no chunks: such a client reads until the connection closes.
    const bool keepAlive = m_head->keepAlive && http11;
    if (!head) {
      m_bodyStream = std::move(reply.stream);
      m_chunkedOut = http11;
    }
    send(responseHead(reply, std::nullopt, keepAlive, http11), std::string(),
         keepAlive ? After::nextRequest : After::close);
    return;
  }
  const bool keepAlive = m_head->keepAlive;
  std::string body = head ? std::string() : std::move(reply.body);
  const std::size_t length = head ? reply.body.size() : body.size();
  send(responseHead(reply, length, keepAlive, http11), std::move(body),
       keepAlive ? After::nextRequest : After::close);
}

bool HttpConnection::nextPiece() {
  std::string piece;
  bool more = false;
  try {
    more = m_bodyStream(piece);
  } catch (const std::exception& error) { // the answer is cut short: the client sees it was
    g_warning("An answer could not be completed: %s", error.what());
    close();
    return false;
  }
  m_outSent = 0;
  m_outHead.clear();
  if (m_chunkedOut && !piece.empty()) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    m_outHead = size;
    piece += "\r\n";
  }
  m_outBody = std::move(piece);
  if (!more) {
    if (m_chunkedOut) m_outBody += "0\r\n\r\n";
    m_bodyStream = nullptr;
  }
  return true;
}

void HttpConnection::refuse(const HttpRefusal& refusal, const RequestHead* head) {
  m_events.refused(head, refusal.status);
  const char* code = refusal.status == 401   ? "unauthorized"
                     : refusal.status == 413 ? "too_large"
                     : refusal.status == 431 ? "headers_too_large"
                     : refusal.status == 503 ? "busy"
                                             : "invalid_request";
  Reply reply = errorReply(ApiError{refusal.status, code, refusal.message});
  const bool http11 = head == nullptr || head->http11;
  const std::size_t length = reply.body.size(); // before the body moves away
  std::string body = head && head->method == "HEAD" ? std::string() : std::move(reply.body);
  send(responseHead(reply, length, false, http11), std::move(body), After::linger);
}

void HttpConnection::send(std::string head, std::string body, After after) {
  m_phase = Phase::writing;
  watchInput(false);
  m_outHead = std::move(head);
  m_outBody = std::move(body);
  m_outSent = 0;
  m_after = after;
  armTimer(m_timeout);
  writeWhatIsLeft();
}

void HttpConnection::writeWhatIsLeft() {
  GPollableOutputStream* output = G_POLLABLE_OUTPUT_STREAM(g_io_stream_get_output_stream(m_stream));
  while (m_phase == Phase::writing) {
    const std::size_t total = m_outHead.size() + m_outBody.size();
    if (m_outSent == total) {
      if (!m_bodyStream) {
        written();
        return;
      }
      if (!nextPiece()) return;
      continue;
    }
    GOutputVector vectors[2];
    std::size_t count = 0;
    if (m_outSent < m_outHead.size()) {
      vectors[count++] = {m_outHead.data() + m_outSent, m_outHead.size() - m_outSent};
    }
    const std::size_t bodySent = m_outSent > m_outHead.size() ? m_outSent - m_outHead.size() : 0;
    if (bodySent < m_outBody.size()) {
      vectors[count++] = {m_outBody.data() + bodySent, m_outBody.size() - bodySent};
    }
    gsize sent = 0;
    const GPollableReturn result = g_pollable_output_stream_writev_nonblocking(
        output, vectors, count, &sent, nullptr, nullptr);
    if (result == G_POLLABLE_RETURN_WOULD_BLOCK) {
      watchOutput(true);
      return;
    }
    if (result != G_POLLABLE_RETURN_OK) {
      close();
      return;
    }
    m_outSent += sent;
    if (sent > 0) armTimer(m_timeout); // a slow reader is fine, one that stops is not
  }
}

void HttpConnection::written() {
  release();
  watchOutput(false);
  std::string().swap(m_outHead);
  std::string().swap(m_outBody);
  if (m_after == After::linger) {
    m_phase = Phase::lingering;
    g_socket_shutdown(m_socket, FALSE, TRUE, nullptr);
    armTimer(std::min(m_timeout, kMaxLinger));
    watchInput(true);
    return;
  }
  if (m_after == After::close) {
    close();
    return;
  }
  m_phase = Phase::idle;
  m_head.reset();
  armTimer(m_timeout);
  readOn();
}

gboolean HttpConnection::takePending(gpointer self) {
  const std::shared_ptr<HttpConnection> keep =
      static_cast<HttpConnection*>(self)->shared_from_this();
  keep->m_pending = 0;
  keep->takeInput();
  keep->readOn();
  return G_SOURCE_REMOVE;
}

void HttpConnection::close() {
  if (m_phase == Phase::closed) return;
  m_phase = Phase::closed;
  m_bodyStream = nullptr;
  watchInput(false);
  watchOutput(false);
  if (m_timer) g_source_remove(m_timer);
  m_timer = 0;
  if (m_pending) g_source_remove(m_pending);
  m_pending = 0;
  g_cancellable_cancel(m_cancellable);
  g_socket_close(m_socket, nullptr);
  release();
  m_events.closed(this);
}

void HttpConnection::release() {
  if (m_release) std::exchange(m_release, nullptr)();
}

void HttpConnection::watchInput(bool on) {
  if (!on) {
    stopSource(m_inputSource);
  } else if (!m_inputSource) {
    m_inputSource =
        attachSource(g_pollable_input_stream_create_source(
                         G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(m_stream)), nullptr),
                     G_SOURCE_FUNC(&HttpConnection::readable), this);
  }
}

void HttpConnection::watchOutput(bool on) {
  if (!on) {
    stopSource(m_outputSource);
  } else if (!m_outputSource) {
    m_outputSource = attachSource(
        g_pollable_output_stream_create_source(
            G_POLLABLE_OUTPUT_STREAM(g_io_stream_get_output_stream(m_stream)), nullptr),
        G_SOURCE_FUNC(&HttpConnection::writable), this);
  }
}

void HttpConnection::armTimer(std::chrono::milliseconds after) {
  if (m_timer) g_source_remove(m_timer);
  m_timer = g_timeout_add(static_cast<guint>(after.count()), &HttpConnection::timedOut, this);
}

void HttpConnection::armBodyTimer() {
  using namespace std::chrono;
  const auto paced = m_bodyStarted + m_timeout + milliseconds(m_bodyReceived * 1000 / kMinBodyRate);
  const auto left = duration_cast<milliseconds>(paced - steady_clock::now());
  armTimer(std::clamp(left, milliseconds(0), m_timeout));
}

} // namespace vesk::sync
