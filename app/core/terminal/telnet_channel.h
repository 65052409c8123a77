#pragma once

#include "app/core/async/task.h"
#include "app/core/failure.h"
#include "app/core/terminal/polled_channel.h"
#include "app/core/terminal/telnet_protocol.h"
#include "app/core/unique_fd.h"

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// A terminal session with a Telnet server over plain TCP (nothing is encrypted). The server
// closing the connection is a clean end; a broken connection is not.
class TelnetChannel final : public PolledChannel {
public:
  static constexpr std::chrono::seconds kConnectLimit{20};

  // Connects and offers this side's options at once. Raises TelnetFailure (the sentence for the
  // user, the system's text as its detail) when the server cannot be reached.
  static Task<std::unique_ptr<TelnetChannel>> connect(std::string host, int port, int columns,
                                                      int rows);

  void write(std::string_view bytes) override;
  void resize(int columns, int rows, int pixelWidth, int pixelHeight) override;

private:
  TelnetChannel(UniqueFd socket, int columns, int rows);
  bool readAvailable(GIOCondition condition) override;
  void release() override { m_socket = UniqueFd(); }

  UniqueFd m_socket;
  TelnetProtocol m_protocol;
};

} // namespace vesk
