#include "app/core/terminal/serial_channel.h"

#include "app/core/failure.h"
#include "app/core/sentence.h"
#include "app/core/terminal/posix_serial_channel.h"
#include "app/core/terminal/serial_line_settings.h"
#include "app/core/trimmed.h"

#include <filesystem>

namespace vesk {
namespace {

FdWriter::WriteSome writesTo(SerialPort* port) {
  return [port](std::string_view bytes) -> std::optional<std::size_t> {
    try {
      return port->writeAvailable(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    } catch (const SerialPortError&) {
      return std::nullopt;
    }
  };
}

std::string noPortAt(const std::string& device) {
  return "There is no serial port at " + device + ". Check that the adapter is plugged in.";
}

} // namespace

Task<std::unique_ptr<TerminalChannel>> SerialChannel::open(SerialPorts* ports,
                                                           SerialSettings settings) {
  const std::string device = trimmed(settings.device);
  if (device.empty()) throw SerialFailure("Choose the serial port to open.");
  settings.device = device;
  // Stable names (such as those under /dev/serial/by-id) are links to the device itself.
  std::error_code error;
  const std::string path = std::filesystem::canonical(device, error).string();
  if (error) throw SerialFailure(noPortAt(device));
  std::unique_ptr<SerialPort> port = ports ? ports->portByName(path) : nullptr;
  if (!port) {
    if (!path.starts_with("/dev/")) throw SerialFailure(noPortAt(device));
    co_return co_await PosixSerialChannel::open(path, settings);
  }
  try {
    port->open();
  } catch (const SerialPortError&) {
    throw SerialFailure(asSentence("Could not open " + device + ". " + port->lastError()) +
                        kSerialDialout);
  }
  try {
    port->configure(portConfigOf(settings));
  } catch (const SerialPortError& refused) {
    try {
      port->close();
    } catch (const SerialPortError&) {
    }
    throw SerialFailure(
        asSentence(device + " refused " + settings.summary() + ". " + refused.what()));
  }
  co_return std::make_unique<SerialChannel>(std::move(port));
}

SerialChannel::SerialChannel(std::unique_ptr<SerialPort> port)
    : PolledChannel(port->pollFd(), writesTo(port.get()), kSerialWriteFailed),
      m_port(std::move(port)) {
  watch(m_port->pollFd());
}

bool SerialChannel::readAvailable(GIOCondition condition) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = m_port->readAvailable(65536);
  } catch (const SerialPortError&) {
    end(ChannelEnd{.clean = false, .message = kSerialStopped});
    return false;
  }
  if (bytes.empty() && (condition & (G_IO_HUP | G_IO_ERR))) {
    end(ChannelEnd{.clean = false, .message = kSerialStopped}); // the adapter went away
    return false;
  }
  if (!bytes.empty()) {
    emitOutput(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  return true;
}

void SerialChannel::release() {
  try {
    m_port->close();
  } catch (const SerialPortError&) {
    // the port is released with the channel either way
  }
}

} // namespace vesk
