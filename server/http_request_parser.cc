/*
 * Turns the raw bytes of a connection into a request head and then a body, without doing any I/O
 * itself. headMayBeReady() is a cheap test for growing input; readRequestHead() then splits the
 * head into lines, fills one RequestHead from them and derives the framing last, once all headers
 * are known. BodyReader is built from that head and fed the bytes that follow it, moving from part
 * to part until its state is done or refused. Bad input comes back as an HttpRefusal, and the
 * first one ends the reading.
 */
#include "server/http_request_parser.h"

#include <algorithm>
#include <cctype>

namespace vesk::sync {
namespace {

// The longest chunk-size or trailer line a chunked body may carry, and all its trailers together.
constexpr std::size_t kMaxChunkLine = 4096;
constexpr std::size_t kMaxTrailers = 16 * 1024;

HttpRefusal malformed() { return HttpRefusal{400, "The request is not valid HTTP."}; }

// Takes an unsigned char because std::isalnum is undefined for the negative values a plain char
// may hold.
bool isTokenChar(unsigned char c) {
  return std::isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return isTokenChar(static_cast<unsigned char>(c));
  });
}

std::string lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The result points into the caller's bytes, so it must not outlive them.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The comma-separated elements of a header value, trimmed; empty elements are left out.
std::vector<std::string> listOf(std::string_view value) {
  // Elements come out in lower case, so they are compared with lower-case words: " Close,
  // ,Upgrade" gives "close" and "upgrade".
  std::vector<std::string> elements;
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view element = trimmed(value.substr(0, comma));
    if (!element.empty()) elements.push_back(lowered(element));
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  }
  return elements;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A form-encoded query component: "+" is a space and "%XX" a byte; a broken escape stays as sent.
std::string formDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter "A".
      decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

} // namespace

// Splits at "&" and "=" before decoding, so an escaped "%26" or "%3D" stays inside its name or
// value. When a name repeats, the last value wins, and a name without "=" gets an empty one:
// "a=1&a=2&b" gives a = "2" and b = "".
std::map<std::string, std::string> formFields(std::string_view query) {
  std::map<std::string, std::string> values;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t equals = pair.find('=');
    if (!pair.empty()) {
      values[formDecoded(pair.substr(0, equals))] =
          equals == std::string_view::npos ? std::string() : formDecoded(pair.substr(equals + 1));
    }
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return values;
}

namespace {

// A decimal length; values beyond any real body saturate (they are refused as too large).
std::optional<std::uint64_t> lengthOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The test comes before the multiplication, so value * 10 + 9 can't wrap round to a small,
    // acceptable length. Once saturated, the value stays at UINT64_MAX however many digits follow.
    value =
        value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// A target's path with its "%XX" escapes decoded; none when an escape is broken or stands for
// a control character, which no path of this server holds.
std::optional<std::string> pathDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "+" is kept as it is here: it stands for a space only in form encoding.
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) {
      return std::nullopt;
    }
    const auto byte =
        static_cast<unsigned char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    // Only decoded bytes need this test, because readRequestLine() has already refused control
    // characters sent unescaped. Bytes from 0x80 up pass, so a path may hold UTF-8.
    if (byte < ' ' || byte == 0x7f) return std::nullopt;
    decoded += static_cast<char>(byte);
    i += 2;
  }
  return decoded;
}

// The path and query of a target in origin form ("/health?x=1") or absolute form
// ("http://host:8470/health?x=1", which servers must accept although clients send it only to
// proxies; its path may be empty); empty when it is neither.
std::string_view originOf(std::string_view target) {
  if (target.starts_with('/')) return target;
  const std::size_t schemeEnd = target.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  const std::string scheme = lowered(target.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") return {};
  const std::string_view rest = target.substr(schemeEnd + 3);
  const std::size_t pathStart = rest.find_first_of("/?");
  if (pathStart == 0) return {}; // no host
  if (pathStart == std::string_view::npos) return "/";
  return rest.substr(pathStart);
}

// Fills in the method, path, query and version. On a refusal the head may be left partly filled,
// so it must not be used then.
std::optional<HttpRefusal> readRequestLine(std::string_view line, RequestHead& head) {
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  // Exactly two spaces are allowed, so that the line splits into its three parts in one way only.
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
    return malformed();
  }
  head.method = std::string(line.substr(0, first));
  const std::string_view sent = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  for (unsigned char c : sent) {
    if (c <= ' ' || c >= 0x7f) return malformed();
  }
  const std::string_view target = originOf(sent);
  if (!isToken(head.method) || target.empty()) return malformed();
  // The form is checked before the number: "HTTP/2.0" is well formed and gets 505 below, while
  // "HTTP/1" or "http/1.1" gets 400.
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
      !std::isdigit(static_cast<unsigned char>(version[5])) ||
      !std::isdigit(static_cast<unsigned char>(version[7]))) {
    return malformed();
  }
  if (version[5] != '1') return HttpRefusal{505, "This server only supports HTTP/1.1."};
  // A later minor version such as 1.2 is handled as 1.1; only 1.0 has rules of its own in
  // readFraming().
  head.http11 = version[7] != '0';
  // The query is cut off before the path is decoded, so an escaped "%3F" stays in the path as a
  // question mark.
  const std::size_t question = target.find('?');
  std::optional<std::string> path = pathDecoded(target.substr(0, question));
  if (!path) return malformed();
  head.path = path->empty() ? "/" : std::move(*path);
  if (question != std::string_view::npos) head.query = formFields(target.substr(question + 1));
  return std::nullopt;
}

std::optional<HttpRefusal> readHeaderLine(std::string_view line, RequestHead& head) {
  const std::size_t colon = line.find(':');
  // A space before the colon is refused too, since a space is no token character. Only the first
  // colon splits, so "Host: a:8470" keeps its port.
  if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return malformed();
  const std::string_view value = trimmed(line.substr(colon + 1));
  for (unsigned char c : value) {
    if ((c < ' ' && c != '\t') || c == 0x7f) return malformed();
  }
  // Repeated headers are kept as separate entries in the order sent; readFraming() and header()
  // rely on seeing each one.
  head.headers.emplace_back(lowered(line.substr(0, colon)), std::string(value));
  return std::nullopt;
}

// What the headers say about the body and the connection.
std::optional<HttpRefusal> readFraming(RequestHead& head) {
  bool sawLength = false;
  bool sawCoding = false;
  std::optional<std::string> connection;
  std::size_t hosts = 0;
  for (const auto& [name, value] : head.headers) {
    if (name == "content-length") {
      // A length sent twice must agree, or two parties could read two different requests.
      const std::vector<std::string> lengths = listOf(value);
      if (lengths.empty()) return malformed();
      // Covers both a list in one header and repeated headers: "5, 5" is read as 5, while "5, 6"
      // is refused.
      for (const std::string& element : lengths) {
        const std::optional<std::uint64_t> length = lengthOf(element);
        if (!length || (head.contentLength && *head.contentLength != *length)) return malformed();
        head.contentLength = length;
      }
      sawLength = true;
    } else if (name == "transfer-encoding") {
      const std::vector<std::string> codings = listOf(value);
      // The coding must be "chunked" alone and sent once; "gzip, chunked" would need decoding that
      // BodyReader doesn't do.
      if (sawCoding || codings.size() != 1 || codings.front() != "chunked") {
        return HttpRefusal{501,
                           "This server accepts request bodies with a Content-Length or chunked."};
      }
      sawCoding = true;
    } else if (name == "connection") {
      // Joins repeated headers into one list; listOf() later drops the empty element that the
      // leading comma makes.
      connection = connection.value_or("") + "," + value;
    } else if (name == "expect" && head.http11) { // HTTP/1.0 knows no expectations
      if (lowered(value) != "100-continue") {
        return HttpRefusal{417, "This server only expects \"100-continue\"."};
      }
      head.expectContinue = true;
    } else if (name == "host") {
      ++hosts;
    }
  }
  // HTTP/1.0 has no transfer codings: such a body's end is not known.
  if (sawCoding && (sawLength || !head.http11)) return malformed();
  // HTTP/1.1 requires exactly one Host header; for HTTP/1.0 the number isn't checked.
  if (head.http11 && hosts != 1) return malformed();
  head.chunked = sawCoding;
  const std::vector<std::string> options = listOf(connection.value_or(""));
  const auto has = [&](const char* option) {
    return std::find(options.begin(), options.end(), option) != options.end();
  };
  // HTTP/1.1 connections stay open unless told to close, HTTP/1.0 connections only when asked to
  // stay open.
  head.keepAlive = head.http11 ? !has("close") : has("keep-alive");
  return std::nullopt;
}

} // namespace

// Returns nullptr for a header sent more than once as well, so that no caller picks one of several
// values. The pointer lasts only while the headers are left unchanged.
const std::string* RequestHead::header(std::string_view lowerCaseName) const {
  const std::string* found = nullptr;
  for (const auto& [name, value] : headers) {
    if (name != lowerCaseName) continue;
    if (found) return nullptr;
    found = &value;
  }
  return found;
}

bool headMayBeReady(std::string_view input, std::size_t& checked) {
  // The end of a head may be split between two calls: if the input ended in "\n\r" and "\n"
  // arrives now, the newline that matters is two bytes before the old end. The caller must set
  // `checked` back to 0 when it removes bytes from the front of the input.
  const std::size_t from = checked < 2 ? 0 : checked - 2;
  checked = input.size();
  for (std::size_t at = input.find('\n', from); at != std::string_view::npos;
       at = input.find('\n', at + 1)) {
    const std::string_view after = input.substr(at + 1, 2);
    // True is only a hint: blank lines before a head match too, and readRequestHead() then reports
    // that nothing is complete yet.
    if (after.starts_with('\n') || after == "\r\n") return true;
  }
  return input.size() > kMaxRequestHead;
}

// The lines are views into the input, and RequestHead receives copies, so the input may be
// discarded once this returns.
HeadReading readRequestHead(std::string_view input) {
  std::size_t start = 0;
  while (start < input.size() && (input[start] == '\r' || input[start] == '\n')) ++start;
  std::vector<std::string_view> lines;
  std::size_t at = start;
  while (true) {
    const std::size_t newline = input.find('\n', at);
    // Blank lines before the head count against its limit, or a stream of them would be kept.
    if (newline == std::string_view::npos || newline > kMaxRequestHead) {
      if (input.size() > kMaxRequestHead) {
        return HeadReading{.refusal = HttpRefusal{431, "The request's headers are too large."}};
      }
      return HeadReading{};
    }
    std::string_view line = input.substr(at, newline - at);
    // In the head a bare LF ends a line as CRLF does, unlike in a chunked body.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = newline + 1;
    if (line.empty()) break;
    lines.push_back(line);
  }
  // Set before the lines are parsed, so a refusal of a whole head also says how many bytes it
  // took; an oversized head leaves it at 0.
  HeadReading reading{.used = at};
  if (lines.empty()) {
    reading.refusal = malformed();
    return reading;
  }
  reading.refusal = readRequestLine(lines.front(), reading.head);
  for (std::size_t i = 1; i < lines.size() && !reading.refusal; ++i) {
    // A line starting with a blank continues the previous one: an obsolete form that two
    // parties may read differently.
    const char first = lines[i].front();
    reading.refusal =
        first == ' ' || first == '\t' ? malformed() : readHeaderLine(lines[i], reading.head);
  }
  // Comes last because the length, coding and host rules depend on all the headers together and on
  // the version.
  if (!reading.refusal) reading.refusal = readFraming(reading.head);
  return reading;
}

// A chunked body starts with a size line and learns its length as it goes. Any other body counts
// down from its Content-Length, and without one it is empty and done at once, before any feed().
BodyReader::BodyReader(const RequestHead& head, std::size_t limit)
    : m_limit(limit), m_chunked(head.chunked) {
  if (m_chunked) {
    m_part = Part::size;
    return;
  }
  m_remaining = head.contentLength.value_or(0);
  if (m_remaining > m_limit) {
    refuse(413, "This request is too large for the sync server.");
  } else {
    // The declared length is at most m_limit here, so a client can't make the server reserve more
    // than that.
    m_body.reserve(static_cast<std::size_t>(m_remaining));
    if (m_remaining == 0) m_state = State::done;
  }
}

// Ends the reading for good: feed() takes nothing more after this, and the part of the body
// already kept is dropped.
void BodyReader::refuse(unsigned status, std::string message) {
  m_state = State::refused;
  m_refusal = HttpRefusal{status, std::move(message)};
  m_body.clear();
  m_body.shrink_to_fit();
}

// Moves bytes from the input to the end of `line`, which may already hold the start from earlier
// calls. False means either that the line is still coming or that it was refused; m_state tells
// which.
bool BodyReader::takeLine(std::string_view& input, std::size_t& used, std::string& line) {
  const std::size_t newline = input.find('\n');
  const std::size_t taken = newline == std::string_view::npos ? input.size() : newline + 1;
  line.append(input.substr(0, taken));
  input.remove_prefix(taken);
  used += taken;
  // Checked before looking at whether the line is complete, so a line that never ends can't grow
  // without bound. The count includes the CRLF.
  if (line.size() > kMaxChunkLine) {
    refuse(400, "The request's chunked body is not valid.");
    return false;
  }
  if (newline == std::string_view::npos) return false;
  // A chunk's lines end in CRLF: parties that also took a bare LF could read two different
  // bodies from the same bytes.
  if (line.size() < 2 || line[line.size() - 2] != '\r') {
    refuse(400, "The request's chunked body is not valid.");
    return false;
  }
  line.resize(line.size() - 2);
  return true;
}

// Reads the hexadecimal size and chooses the next part: "1a;x=y" announces 26 bytes of data, and
// "0" leads to the trailers.
void BodyReader::sizeLine(const std::string& line) {
  std::uint64_t size = 0;
  std::size_t digits = 0;
  for (; digits < line.size() && hexValue(line[digits]) >= 0; ++digits) {
    // Another digit multiplies by 16, which would overflow from here on.
    if (size > (UINT64_MAX >> 4)) {
      refuse(413, "This request is too large for the sync server.");
      return;
    }
    size = size * 16 + static_cast<unsigned>(hexValue(line[digits]));
  }
  const std::string_view rest = trimmed(std::string_view(line).substr(digits));
  // Extensions after ";" are ignored, but must be text: no control characters.
  const bool textOnly = std::all_of(rest.begin(), rest.end(), [](unsigned char c) {
    return c == '\t' || (c >= ' ' && c < 0x7f);
  });
  if (digits == 0 || (!rest.empty() && rest.front() != ';') || !textOnly) {
    refuse(400, "The request's chunked body is not valid.");
  } else if (size == 0) {
    m_part = Part::trailer;
    // From here m_remaining counts up, as the bytes of trailers seen so far.
    m_remaining = 0;
  } else if (size > m_limit - m_body.size()) {
    refuse(413, "This request is too large for the sync server.");
  } else {
    m_part = Part::data;
    m_remaining = size;
  }
}

// Works through the parts in turn. "3\\r\\nabc\\r\\n0\\r\\n\\r\\n" goes size, data, dataEnd, size,
// trailer and then done, with 13 bytes used; whatever follows is left to the caller.
std::size_t BodyReader::feed(std::string_view input) {
  std::size_t used = 0;
  while (m_state == State::reading && !input.empty()) {
    if (m_part == Part::data) {
      const auto taken =
          static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, input.size()));
      m_body.append(input.substr(0, taken));
      input.remove_prefix(taken);
      used += taken;
      m_remaining -= taken;
      // m_remaining is above 0 whenever data is expected, because empty bodies and zero-size
      // chunks never get this far; so each turn of the loop takes at least one byte.
      if (m_remaining == 0) {
        if (!m_chunked) m_state = State::done;
        m_part = Part::dataEnd;
      }
      continue;
    }
    std::string line;
    // Takes up the unfinished line of an earlier call and leaves m_line empty; it is put back
    // below if the line is still not whole.
    std::swap(line, m_line);
    if (!takeLine(input, used, line)) {
      if (m_state == State::reading) std::swap(line, m_line);
      continue;
    }
    if (m_part == Part::size) {
      sizeLine(line);
    } else if (m_part == Part::dataEnd) {
      if (line.empty()) {
        m_part = Part::size;
      } else {
        refuse(400, "The request's chunked body is not valid.");
      }
    } else if (line.empty()) {
      m_state = State::done;
    } else if ((m_remaining += line.size() + 2) > kMaxTrailers) {
      refuse(431, "The request's headers are too large.");
    }
  }
  return used;
}

} // namespace vesk::sync
