// The Telnet protocol without a socket: the offers, every negotiation answer, subnegotiation,
// window-size reports, escaping, and the data a terminal gets.
#include "app/core/terminal/telnet_protocol.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Values are ints so that 0xFF fits without a cast, and a 0 becomes a real byte of the result,
// which a string literal passed as const char* would lose by ending there.
std::string bytes(std::initializer_list<int> values) {
  std::string result;
  for (const int value : values) result += static_cast<char>(value);
  return result;
}

// The Telnet command bytes: IAC starts a command, and SB and SE enclose a subnegotiation. The bare
// numbers after them in the cases are options: 0 BINARY, 1 ECHO, 3 SUPPRESS-GO-AHEAD, 24
// TERMINAL-TYPE, 31 NAWS.
constexpr int kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;

TEST(TelnetProtocolTest, OffersWindowSizeAndTerminalTypeFirstThenBinary) {
  TelnetProtocol protocol(80, 24);
  // Four commands of three bytes: WILL NAWS, WILL TERMINAL-TYPE, WILL BINARY and DO BINARY. BINARY
  // appears twice because each direction is negotiated on its own.
  EXPECT_EQ(protocol.opening(),
            bytes({0xFF, 0xFB, 0x1F, 0xFF, 0xFB, 0x18, 0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x00}));
}

// Each case starts from a fresh connection that has sent its offers, receives the chunks in
// order, and expects the replies to the last one.
TEST(TelnetProtocolTest, NegotiationAnswers) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string replies;
  };
  // The expected size report carries width and height as two bytes each, high byte first: 0x00
  // 0x50 is 80 and 0x00 0x18 is 24, the size the protocol is built with.
  const std::vector<Case> cases{
      {"DO NAWS answers the offer with a size report only",
       {bytes({kIac, kDo, 31})},
       bytes({0xFF, 0xFA, 0x1F, 0x00, 0x50, 0x00, 0x18, 0xFF, 0xF0})},
      {"WILL ECHO is accepted once", {bytes({kIac, kWill, 1})}, bytes({kIac, kDo, 1})},
      {"a repeated WILL ECHO gets no answer",
       {bytes({kIac, kWill, 1}), bytes({kIac, kWill, 1})},
       ""},
      {"WILL SUPPRESS-GO-AHEAD is accepted", {bytes({kIac, kWill, 3})}, bytes({kIac, kDo, 3})},
      {"WILL for another option is refused", {bytes({kIac, kWill, 5})}, bytes({kIac, kDont, 5})},
      {"WONT for an agreed option is acknowledged",
       {bytes({kIac, kWill, 1}), bytes({kIac, kWont, 1})},
       bytes({kIac, kDont, 1})},
      {"WONT for an option never agreed says nothing", {bytes({kIac, kWont, 1})}, ""},
      {"DO for an unsupported option is refused",
       {bytes({kIac, kDo, 32})},
       bytes({kIac, kWont, 32})},
      {"DO SUPPRESS-GO-AHEAD, never offered, is agreed with WILL",
       {bytes({kIac, kDo, 3})},
       bytes({kIac, kWill, 3})},
      {"a repeated DO gets no answer", {bytes({kIac, kDo, 24}), bytes({kIac, kDo, 24})}, ""},
      {"DONT right after the offer is taken silently", {bytes({kIac, kDont, 31})}, ""},
      {"DONT for an agreed option is acknowledged",
       {bytes({kIac, kDo, 24}), bytes({kIac, kDont, 24})},
       bytes({kIac, kWont, 24})},
      {"TERMINAL-TYPE SEND after DO TERMINAL-TYPE is answered",
       {bytes({kIac, kDo, 24}), bytes({kIac, kSb, 24, 1, kIac, kSe})},
       bytes({0xFF, 0xFA, 0x18, 0x00}) + "xterm-256color" + bytes({0xFF, 0xF0})},
      {"TERMINAL-TYPE SEND before DO TERMINAL-TYPE is ignored",
       {bytes({kIac, kSb, 24, 1, kIac, kSe})},
       ""},
      {"WILL BINARY answering the request is taken silently", {bytes({kIac, kWill, 0})}, ""},
      {"DO BINARY answering the offer is taken silently", {bytes({kIac, kDo, 0})}, ""},
      {"WONT BINARY declining the request says nothing", {bytes({kIac, kWont, 0})}, ""},
      {"a repeated DO for an unsupported option gets no answer",
       {bytes({kIac, kDo, 32}), bytes({kIac, kDo, 32})},
       ""},
      {"a repeated WILL for a refused option gets no answer",
       {bytes({kIac, kWill, 5}), bytes({kIac, kWill, 5})},
       ""},
      {"a TERMINAL-TYPE SEND padded past the limit is dropped whole",
       {bytes({kIac, kDo, 24}), bytes({kIac, kSb, 24, 1}) + std::string(300, 'x'),
        bytes({kIac, kSe})},
       ""},
      {"after an overlong subnegotiation the next one is answered",
       {bytes({kIac, kDo, 24}), bytes({kIac, kSb, 24, 1}) + std::string(100'000, 'x'),
        bytes({kIac, kSe, kIac, kSb, 24, 1, kIac, kSe})},
       bytes({0xFF, 0xFA, 0x18, 0x00}) + "xterm-256color" + bytes({0xFF, 0xF0})},
      {"a negotiation split across chunks is whole",
       {bytes({kIac}), bytes({kWill}), bytes({1})},
       bytes({kIac, kDo, 1})},
  };
  for (const Case& c : cases) {
    TelnetProtocol protocol(80, 24);
    // The offers themselves are dropped, but making them matters: a DO for an offered option is
    // then an answer and needs no WILL, while DO 3 does get one.
    protocol.opening();
    std::string replies;
    // Assignment, not appending, keeps just the last chunk's replies. For the repeated WILL ECHO,
    // the first chunk's DO is overwritten by the empty answer to the second.
    for (const std::string& chunk : c.chunks) replies = protocol.receive(chunk).replies;
    EXPECT_EQ(replies, c.replies) << c.name;
  }
}

TEST(TelnetProtocolTest, TheTerminalGetsItsDataWithCrNulAndIacIacUndone) {
  const struct {
    std::vector<std::string> chunks;
    std::string data;
  } cases[] = {
      {{bytes({'a', '\r', 0, 'b'})}, "a\rb"},
      {{"a\r\nb"}, "a\r\nb"},
      {{bytes({'a', 0, 'b'})}, bytes({'a', 0, 'b'})},
      {{bytes({'a', '\r'}), bytes({0, 'b'})}, "a\rb"}, // CR NUL across chunks
      {{bytes({'x', kIac, kIac, 'y'})}, bytes({'x', 255, 'y'})},
      {{bytes({'x', kIac}), bytes({kIac, 'y'})}, bytes({'x', 255, 'y'})},
      {{bytes({'x', kIac, 241, 'y'})}, "xy"}, // no-operation
      {{bytes({'x', kIac, kSb, 24, kIac, kIac, 7, kIac, kSe, 'y'})}, "xy"},
  };
  // A fresh protocol for each case keeps a half-read CR or IAC from leaking into the next one.
  for (const auto& c : cases) {
    TelnetProtocol protocol(80, 24);
    std::string data;
    // Data is joined across chunks, unlike the replies above, since a pair cut in two yields its
    // bytes in pieces: "a\r" and then NUL "b" must add up to "a\rb".
    for (const std::string& chunk : c.chunks) data += protocol.receive(chunk).data;
    EXPECT_EQ(data, c.data);
  }
}

TEST(TelnetProtocolTest, WindowSizeIsReportedOnlyOnceAgreedWithIacDoubled) {
  TelnetProtocol protocol(80, 24);
  protocol.opening();
  // Nothing is sent yet, but the new size is remembered: the DO that follows is answered with 100
  // by 30, not with the 80 by 24 given at construction.
  EXPECT_EQ(protocol.resize(100, 30), ""); // NAWS not agreed yet
  EXPECT_EQ(protocol.receive(bytes({kIac, kDo, 31})).replies,
            bytes({kIac, kSb, 31, 0, 100, 0, 30, kIac, kSe}));
  // A width of 255 has the low byte 0xFF, which is also IAC, so 0 255 goes out as 0 255 255.
  // Undoubled, the receiver would take it for the start of a command inside the report.
  EXPECT_EQ(protocol.resize(255, 40), bytes({kIac, kSb, 31, 0, 255, 255, 0, 40, kIac, kSe}));
}

TEST(TelnetProtocolTest, TypedBytesAreSentWithIacDoubledAndNothingElseChanged) {
  // The CR gets no NUL or LF added after it, and the NUL already typed passes through; just the
  // 255 grows to two bytes.
  EXPECT_EQ(TelnetProtocol::escape(bytes({'a', '\r', 255, 0})), bytes({'a', '\r', 255, 255, 0}));
}

} // namespace
} // namespace vesk
