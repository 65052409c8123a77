#pragma once

#include "app/core/async/task.h"
#include "app/core/terminal/polled_channel.h"
#include "app/models/host_payload.h"
#include "app/platform/serial_ports.h"

#include <memory>
#include <string_view>

namespace vesk {

// A serial port driven through the port library, as a terminal channel. Nothing on the loop
// waits for the line: what it does not take at once is written when it can.
class SerialChannel final : public PolledChannel {
public:
  // Opens the host's serial device with its settings: through ports when the library knows
  // the device, else (for devices under /dev/ it cannot make a port of, such as
  // pseudo-terminals) by configuring the device with stty and reading it through cat. Raises
  // SerialFailure with the sentence for the person. ports may be null (no port library).
  static Task<std::unique_ptr<TerminalChannel>> open(SerialPorts* ports, SerialSettings settings);

  explicit SerialChannel(std::unique_ptr<SerialPort> port);

  void resize(int, int, int, int) override {} // a serial line has no window size

private:
  bool readAvailable(GIOCondition condition) override;
  void release() override;

  std::unique_ptr<SerialPort> m_port;
};

} // namespace vesk
