#pragma once

#include "app/core/async/task.h"
#include "app/core/failure.h"
#include "app/core/source_handle.h"
#include "app/core/terminal/fd_writer.h"
#include "app/core/terminal/telnet_protocol.h"
#include "app/core/terminal/terminal_channel.h"
#include "app/core/unique_fd.h"

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// A terminal session with a Telnet server over plain TCP (nothing is encrypted). The server
// closing the connection is a clean end; a broken connection is not.
class TelnetChannel final : public TerminalChannel {
public:
  static constexpr std::chrono::seconds kConnectLimit{20};

  // Connects and offers this side's options at once. Raises TelnetFailure (the sentence for the
  // user, the system's text as its detail) when the server cannot be reached.
  static Task<std::unique_ptr<TelnetChannel>> connect(std::string host, int port, int columns,
                                                      int rows);

  void write(std::string_view bytes) override;
  void resize(int columns, int rows, int pixelWidth, int pixelHeight) override;
  void setPaused(bool paused) override;
  void close() override;

private:
  TelnetChannel(UniqueFd socket, int columns, int rows);
  void watchInput();
  bool readAvailable(); // false once the connection ended, or while paused
  void send(std::string_view bytes);
  void end(ChannelEnd how);

  UniqueFd m_socket;
  TelnetProtocol m_protocol;
  FdWriter m_writer;
  bool m_paused = false;
  bool m_ended = false;
  SourceHandle m_reader;
};

} // namespace vesk
