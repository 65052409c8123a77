#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::sync {

// The most a request's line and headers may take together.
constexpr std::size_t kMaxRequestHead = 64 * 1024;

// Why a request is answered by the HTTP layer itself: a status and its sentence.
struct HttpRefusal {
  unsigned status;
  std::string message;
};

struct RequestHead {
  std::string method;
  std::string path; // without the query, its %XX escapes decoded
  std::map<std::string, std::string> query;
  bool http11 = true;
  std::vector<std::pair<std::string, std::string>> headers; // names in lower case
  std::optional<std::uint64_t> contentLength;
  bool chunked = false;
  bool keepAlive = true;
  bool expectContinue = false;

  // The value of a header sent once; nullptr when it was not sent.
  const std::string* header(std::string_view lowerCaseName) const;
};

// What the start of a connection's input holds: a whole head (with the bytes it took), nothing
// complete yet (used == 0), or a refusal.
struct HeadReading {
  std::size_t used = 0;
  RequestHead head;
  std::optional<HttpRefusal> refusal;
};

// The fields of a form-encoded text ("a=1&b=x+y"), as a query or a posted form carries them.
std::map<std::string, std::string> formFields(std::string_view text);

// Whether input may now hold a whole head, or too much of one. `checked` keeps how far earlier
// calls looked (0 at first), so that a head arriving a byte at a time is scanned once.
bool headMayBeReady(std::string_view input, std::size_t& checked);

// Reads a request head from the start of input. Empty lines before it are skipped, as clients
// may send them after a body; targets may be in origin or absolute form ("http://host/path").
// Refuses heads over kMaxRequestHead (431), malformed lines or escapes in the path (400),
// lengths that disagree or come with a transfer coding (400), codings other than chunked (501)
// and versions other than 1.x (505).
HeadReading readRequestHead(std::string_view input);

// Reads a request's body as its head frames it, a piece at a time, keeping at most `limit` bytes.
// A chunked body's lines must end in CRLF, and chunk extensions hold no control characters.
class BodyReader {
public:
  enum class State { reading, done, refused };

  BodyReader(const RequestHead& head, std::size_t limit);

  // Takes what it can from input and says how much it took; a chunked body may leave bytes of
  // the next request behind.
  std::size_t feed(std::string_view input);
  State state() const { return m_state; }
  const HttpRefusal& refusal() const { return m_refusal; }
  std::string& body() { return m_body; }

private:
  enum class Part { data, size, dataEnd, trailer };

  void refuse(unsigned status, std::string message);
  // A chunk's size line or a trailer line, once whole; false while it is still coming.
  bool takeLine(std::string_view& input, std::size_t& used, std::string& line);
  void sizeLine(const std::string& line);

  std::size_t m_limit;
  bool m_chunked;
  std::uint64_t m_remaining = 0; // of the whole body, or of the current chunk
  Part m_part = Part::data;
  State m_state = State::reading;
  std::string m_line;
  std::string m_body;
  HttpRefusal m_refusal{0, {}};
};

} // namespace vesk::sync
