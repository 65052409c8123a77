// How vesk-sync reads requests off the wire, before anything reaches the service.
#include "server/http_request_parser.h"

#include <gtest/gtest.h>

namespace vesk::sync {
namespace {

// Goes through both stages, the quick scan for the end of the head and then the full reading. The
// scan must also say yes to input past the limit: "an endless line" has no blank line, and gets
// its 431 only if readRequestHead is reached.
HeadReading headOf(const std::string& text) {
  std::size_t checked = 0;
  if (!headMayBeReady(text, checked)) return HeadReading{};
  return readRequestHead(text);
}

TEST(HttpRequestParserTest, HeadsAreReadOrRefusedWithTheirStatus) {
  // Fills the limit by itself, so any head that contains it is too long.
  const std::string big(kMaxRequestHead, 'a');
  // Lengths may be repeated if they agree, as 5 and 5 do, but 0 and 44 leave it open where the
  // body ends and are refused. Content-Length together with chunked is refused for the same
  // reason.
  const struct {
    const char* name;
    std::string head;
    unsigned refusal; // 0: read
  } cases[] = {
      {"plain", "GET /health HTTP/1.1\r\nHost: a\r\n\r\n", 0},
      {"bare line feeds", "GET /health HTTP/1.1\nHost: a\n\n", 0},
      {"blank lines first", "\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
      {"HTTP/1.0 without host", "GET / HTTP/1.0\r\n\r\n", 0},
      {"the same length twice",
       "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n"
       "Content-Length: 5\r\n\r\n",
       0},
      {"lengths that disagree",
       "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n"
       "Content-Length: 44\r\n\r\n",
       400},
      {"a list that disagrees", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5, 6\r\n\r\n", 400},
      {"a length that is not a number", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n",
       400},
      {"length and chunked",
       "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n"
       "Transfer-Encoding: chunked\r\n\r\n",
       400},
      {"another coding", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       501},
      {"no host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"a folded header", "GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\r\n", 400},
      {"a blank before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
      {"a control character", "GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n", 400},
      {"an absolute target", "GET http://a:8470/health?x=1 HTTP/1.1\r\nHost: a\r\n\r\n", 0},
      {"an absolute target without a path", "GET https://a HTTP/1.1\r\nHost: a\r\n\r\n", 0},
      {"no path", "GET health HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"another scheme", "GET ftp://a/health HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"no host", "GET http:///health HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"a broken escape", "GET /he%6 HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"an escaped control character", "GET /a%0a HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"an extra word", "GET / x HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"HTTP/2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
      {"not HTTP", "GET / FTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"another expectation", "POST / HTTP/1.1\r\nHost: a\r\nExpect: magic\r\n\r\n", 417},
      {"headers over the limit", "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + big + "\r\n\r\n", 431},
      {"an endless line", "GET / HTTP/1.1\r\nX-Big: " + big, 431},
      {"endless blank lines", std::string(kMaxRequestHead + 2, '\n'), 431},
      {"an empty length",
       "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length:\r\n\r\n", 400},
      {"chunks in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    const HeadReading reading = headOf(c.head);
    if (c.refusal == 0) {
      EXPECT_FALSE(reading.refusal) << c.name << ": " << reading.refusal->message;
      // Blank lines before the request and the one that ends it count as used, so that whatever
      // follows starts at the right byte.
      EXPECT_EQ(reading.used, c.head.size()) << c.name;
    } else {
      // Fatal, because the next line dereferences the refusal.
      ASSERT_TRUE(reading.refusal) << c.name;
      EXPECT_EQ(reading.refusal->status, c.refusal) << c.name;
    }
  }
}

TEST(HttpRequestParserTest, TheHeadSaysWhatTheConnectionAndBodyAre) {
  const HeadReading reading =
      headOf("POST /sync?since=12&theme=dark+blue&x=%2Fa%zz HTTP/1.1\r\nHost: a\r\n"
             "Connection: Keep-Alive, Close\r\nExpect: 100-continue\r\nContent-Length: 7\r\n"
             "Authorization: Bearer t\r\n\r\nnext");
  ASSERT_FALSE(reading.refusal);
  const RequestHead& head = reading.head;
  EXPECT_EQ(head.method, "POST");
  EXPECT_EQ(head.path, "/sync");
  // In a query "+" becomes a blank and %2F a slash, while %zz is no escape and stays as it was
  // written. The path is stricter: a broken escape there is refused.
  EXPECT_EQ(head.query, (std::map<std::string, std::string>{
                            {"since", "12"}, {"theme", "dark blue"}, {"x", "/a%zz"}}));
  // Close wins although Keep-Alive is named first and HTTP/1.1 would keep the connection by
  // default. Upper and lower case make no difference.
  EXPECT_FALSE(head.keepAlive);
  EXPECT_TRUE(head.expectContinue);
  EXPECT_EQ(head.contentLength, 7u);
  // Names are looked up in lower case, however the client wrote them.
  ASSERT_TRUE(head.header("authorization"));
  EXPECT_EQ(*head.header("authorization"), "Bearer t");

  // Scheme, host and port are dropped from an absolute target before its path is decoded; one
  // without a path means "/".
  EXPECT_EQ(headOf("GET http://a:1/he%61lth?x=%61 HTTP/1.1\r\nHost: a\r\n\r\n").head.path,
            "/health");
  EXPECT_EQ(headOf("GET https://a?x=1 HTTP/1.1\r\nHost: a\r\n\r\n").head.path, "/");
  // HTTP/1.0 knows no expectations: it is sent no "100 Continue".
  EXPECT_FALSE(headOf("POST / HTTP/1.0\r\nExpect: 100-continue\r\n\r\n").head.expectContinue);
  // HTTP/1.0 closes unless asked to keep the connection, and HTTP/1.1 keeps it unless asked to
  // close.
  EXPECT_FALSE(headOf("GET / HTTP/1.0\r\n\r\n").head.keepAlive);
  EXPECT_TRUE(headOf("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n").head.keepAlive);
  EXPECT_TRUE(headOf("GET / HTTP/1.1\r\nHost: a\r\n\r\n").head.keepAlive);
}

TEST(HttpRequestParserTest, AHeadTrickledInIsScannedOnceAndFoundWhenWhole) {
  const std::string text = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
  std::string input;
  std::size_t checked = 0;
  // Stops one byte short of the end, so the head is incomplete in every round.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    input += text[i];
    EXPECT_FALSE(headMayBeReady(input, checked)) << i;
    // The next scan starts here. If it started at 0 each time, a head sent byte by byte would cost
    // time that grows with the square of its length.
    EXPECT_EQ(checked, input.size());
  }
  input += text.back();
  // The blank line is completed by this one byte, while the bytes before it were checked in
  // earlier calls. The scan must therefore recognise an end that is spread over several calls.
  EXPECT_TRUE(headMayBeReady(input, checked));
  EXPECT_EQ(readRequestHead(input).used, text.size());
}

RequestHead chunkedHead() {
  RequestHead head;
  head.chunked = true;
  return head;
}

TEST(HttpRequestParserTest, ChunkedBodiesAreJoinedHoweverTheyArrive) {
  // Chunks of 5 and 6 bytes make the 11 of "hello world"; the extension and the trailer are read
  // past and do not reach the body.
  const std::string wire = "5;name=x\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\nGET";
  // Pieces of one byte cut through every size line and CRLF, pieces of three cut at uneven places,
  // and the last size brings everything at once.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, wire.size()}) {
    BodyReader reader(chunkedHead(), 1024);
    std::size_t used = 0;
    while (reader.state() == BodyReader::State::reading && used < wire.size()) {
      // feed() may use less than it was given, so the next piece starts where it stopped and not a
      // fixed step further on.
      used += reader.feed(std::string_view(wire).substr(used, piece));
    }
    EXPECT_EQ(reader.state(), BodyReader::State::done) << piece;
    EXPECT_EQ(reader.body(), "hello world") << piece;
    EXPECT_EQ(wire.substr(used), "GET") << piece; // the next request is left for later
  }
}

TEST(HttpRequestParserTest, BodiesOverTheLimitOrBrokenAreRefused) {
  RequestHead sized;
  sized.contentLength = 4294967296u;
  // Nothing is fed, so the constructor itself has to compare the announced length with the limit.
  EXPECT_EQ(BodyReader(sized, 1024).refusal().status, 413u); // before a byte of it is read

  // The limit is 1,024 bytes. Hex 401 is 1,025 and is refused on its size line; hex 200 and 201
  // are 512 and 513, each allowed but 1,025 together. The size of many f digits fits no 64-bit
  // number and must count as too large instead of wrapping round to a small one.
  const struct {
    const char* name;
    std::string wire;
    unsigned status;
  } cases[] = {
      {"a chunk over the limit", "401\r\n", 413},
      {"chunks over the limit together", "200\r\n" + std::string(512, 'a') + "\r\n201\r\n", 413},
      {"a size beyond any number", "fffffffffffffffffffff\r\n", 413},
      {"a size that is not hex", "zz\r\n", 400},
      {"more data than the size", "1\r\nabc\r\n", 400},
      {"an endless size line", "1" + std::string(5000, ' '), 400},
      {"a size line ending in a bare line feed", "5\nhello\r\n", 400},
      {"data ending in a bare line feed", "5\r\nhello\n0\r\n\r\n", 400},
      {"a trailer ending in a bare line feed", "0\r\nX-T: 1\n\r\n", 400},
      {"a control character in an extension", "5;a\x01b\r\nhello\r\n", 400},
  };
  for (const auto& c : cases) {
    BodyReader reader(chunkedHead(), 1024);
    reader.feed(c.wire);
    ASSERT_EQ(reader.state(), BodyReader::State::refused) << c.name;
    EXPECT_EQ(reader.refusal().status, c.status) << c.name;
  }
}

} // namespace
} // namespace vesk::sync
