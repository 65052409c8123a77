#include "app/core/terminal/telnet_protocol.h"

#include <initializer_list>

namespace vesk {
namespace {

// Far more than any subnegotiation this side reads (TERMINAL-TYPE SEND is two bytes); what goes
// past it is dropped until its IAC SE, so a stream that never ends one cannot grow memory.
constexpr std::size_t kLongestSubnegotiation = 256;

std::string frame(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string command(unsigned char verb, unsigned char option) {
  return frame({TelnetProtocol::kIac, verb, option});
}

} // namespace

TelnetProtocol::TelnetProtocol(int columns, int rows) : m_columns(columns), m_rows(rows) {}

std::string TelnetProtocol::opening() {
  std::string offers;
  for (const unsigned char option : {kNaws, kTerminalType, kBinary}) {
    m_offered.insert(option);
    offers += command(kWill, option);
  }
  m_requested.insert(kBinary);
  return offers + command(kDo, kBinary);
}

std::string TelnetProtocol::escape(std::string_view bytes) {
  std::string escaped;
  escaped.reserve(bytes.size());
  for (const char byte : bytes) {
    escaped += byte;
    if (static_cast<unsigned char>(byte) == kIac) escaped += byte;
  }
  return escaped;
}

TelnetProtocol::Received TelnetProtocol::receive(std::string_view chunk) {
  Received received;
  for (const char signedByte : chunk) {
    const auto byte = static_cast<unsigned char>(signedByte);
    switch (m_state) {
    case State::data:
      if (byte == kIac) {
        m_state = State::iac;
      } else if (byte == 0 && m_afterCr) {
        m_afterCr = false; // CR NUL is a bare CR
      } else {
        received.data += signedByte;
        m_afterCr = byte == '\r';
      }
      break;
    case State::iac:
      m_state = State::data;
      if (byte == kIac) {
        received.data += signedByte;
        m_afterCr = false;
      } else if (byte >= kWill && byte <= kDont) {
        m_command = byte;
        m_state = State::option;
      } else if (byte == kSb) {
        m_subnegotiation.clear();
        m_subnegotiationTooLong = false;
        m_state = State::sb;
      } // anything else (go-ahead, no-operation) means nothing here
      break;
    case State::option:
      negotiate(m_command, byte, received.replies);
      m_state = State::data;
      break;
    case State::sb:
      if (byte == kIac) {
        m_state = State::sbIac;
      } else {
        keepSubnegotiated(signedByte);
      }
      break;
    case State::sbIac:
      if (byte == kSe) {
        if (!m_subnegotiationTooLong) subnegotiate(received.replies);
        m_subnegotiation.clear();
        m_state = State::data;
      } else {
        keepSubnegotiated(signedByte); // IAC IAC is one 255
        m_state = State::sb;
      }
      break;
    }
  }
  return received;
}

void TelnetProtocol::keepSubnegotiated(char byte) {
  if (m_subnegotiation.size() < kLongestSubnegotiation) {
    m_subnegotiation += byte;
  } else {
    m_subnegotiationTooLong = true;
  }
}

// Answers follow RFC 1143's rule: only a request that would change an option's state is
// answered, so a peer that repeats one cannot make this side answer it again and again.
void TelnetProtocol::negotiate(unsigned char verb, unsigned char option, std::string& replies) {
  switch (verb) {
  case kWill:
    if (m_remote.contains(option) || m_refusedRemote.contains(option)) return;
    if (option == kEcho || option == kSuppressGoAhead || option == kBinary) {
      m_remote.insert(option);
      // An answer to this side's own request needs no DO again.
      if (m_requested.erase(option) == 0) replies += command(kDo, option);
    } else {
      m_refusedRemote.insert(option);
      replies += command(kDont, option);
    }
    return;
  case kWont:
    if (m_requested.erase(option) > 0) return; // the request was declined
    if (m_remote.erase(option) > 0) replies += command(kDont, option);
    return;
  case kDo:
    if (m_local.contains(option) || m_refusedLocal.contains(option)) return;
    if (option == kSuppressGoAhead || option == kTerminalType || option == kNaws ||
        option == kBinary) {
      m_local.insert(option);
      // An answer to this side's own offer needs no WILL again.
      if (m_offered.erase(option) == 0) replies += command(kWill, option);
      if (option == kNaws) replies += sizeReport();
    } else {
      m_refusedLocal.insert(option);
      replies += command(kWont, option);
    }
    return;
  case kDont:
    if (m_offered.erase(option) > 0) return; // the offer was declined
    if (m_local.erase(option) > 0) replies += command(kWont, option);
    return;
  }
}

void TelnetProtocol::subnegotiate(std::string& replies) const {
  constexpr unsigned char kSend = 1;
  constexpr unsigned char kIs = 0;
  if (m_subnegotiation.size() < 2 ||
      static_cast<unsigned char>(m_subnegotiation[0]) != kTerminalType ||
      static_cast<unsigned char>(m_subnegotiation[1]) != kSend ||
      !m_local.contains(kTerminalType)) {
    return;
  }
  replies += frame({kIac, kSb, kTerminalType, kIs}) + escape(kTerminalName) + frame({kIac, kSe});
}

std::string TelnetProtocol::resize(int columns, int rows) {
  m_columns = columns;
  m_rows = rows;
  return m_local.contains(kNaws) ? sizeReport() : std::string();
}

std::string TelnetProtocol::sizeReport() const {
  const auto byte = [](int value) { return static_cast<char>(value & 0xff); };
  const std::string size{byte(m_columns >> 8), byte(m_columns), byte(m_rows >> 8), byte(m_rows)};
  return frame({kIac, kSb, kNaws}) + escape(size) + frame({kIac, kSe});
}

} // namespace vesk
