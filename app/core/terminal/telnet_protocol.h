#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vesk {

// The Telnet protocol of one connection (RFC 854/855), without its socket: what arrives is split
// into the terminal's data and the answers the negotiation calls for, and what is typed is
// escaped. The server may echo and suppress go-ahead; this side offers its window size (NAWS,
// RFC 1073) and terminal type (RFC 1091), and both sides are asked for 8-bit data (BINARY,
// RFC 856: without it a server may strip typed bytes to 7 bits, which breaks UTF-8).
class TelnetProtocol {
public:
  static constexpr unsigned char kIac = 255;
  static constexpr unsigned char kDont = 254;
  static constexpr unsigned char kDo = 253;
  static constexpr unsigned char kWont = 252;
  static constexpr unsigned char kWill = 251;
  static constexpr unsigned char kSb = 250;
  static constexpr unsigned char kSe = 240;
  static constexpr unsigned char kBinary = 0;
  static constexpr unsigned char kEcho = 1;
  static constexpr unsigned char kSuppressGoAhead = 3;
  static constexpr unsigned char kTerminalType = 24;
  static constexpr unsigned char kNaws = 31;
  static constexpr char kTerminalName[] = "xterm-256color";

  // What one received chunk holds for the terminal, and what goes back to the server.
  struct Received {
    std::string data;
    std::string replies;
  };

  TelnetProtocol(int columns, int rows);

  // The first bytes to send: the offers of NAWS and TERMINAL-TYPE (FF FB 1F FF FB 18), then of
  // BINARY both ways (FF FB 00 FF FD 00).
  std::string opening();
  Received receive(std::string_view chunk);
  // The new size, and the report to send (none until the server agreed to NAWS).
  std::string resize(int columns, int rows);
  // Typed bytes as they go out: every 255 doubled, nothing else changed.
  static std::string escape(std::string_view bytes);

private:
  enum class State { data, iac, option, sb, sbIac };

  void negotiate(unsigned char command, unsigned char option, std::string& replies);
  void keepSubnegotiated(char byte);
  void subnegotiate(std::string& replies) const;
  std::string sizeReport() const;

  int m_columns;
  int m_rows;
  std::set<unsigned char> m_remote;    // options the server performs
  std::set<unsigned char> m_local;     // options this side performs
  std::set<unsigned char> m_offered;   // offered with WILL, not yet answered
  std::set<unsigned char> m_requested; // asked for with DO, not yet answered
  std::set<unsigned char> m_refusedRemote; // WILL answered with DONT: asked again, no answer
  std::set<unsigned char> m_refusedLocal;  // DO answered with WONT: asked again, no answer
  State m_state = State::data;
  unsigned char m_command = 0; // the WILL/WONT/DO/DONT waiting for its option
  std::string m_subnegotiation;
  bool m_subnegotiationTooLong = false; // dropped whole at its IAC SE
  bool m_afterCr = false; // the last data byte delivered was CR
};

} // namespace vesk
