#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {

// A serial-port call failed; the text is the port library's last error message.
class SerialPortError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class SerialParity { none = 0, odd = 1, even = 2 };
enum class SerialFlowControl { none = 0, xonXoff = 1, rtsCts = 2 };

struct SerialPortConfig {
  int baudRate = 115200;
  int dataBits = 8;
  SerialParity parity = SerialParity::none;
  int stopBits = 1;
  SerialFlowControl flowControl = SerialFlowControl::none;
};

// One port. Every failing call raises SerialPortError and leaves its text in lastError().
class SerialPort {
public:
  virtual ~SerialPort() = default;
  virtual const std::string& name() const = 0;
  virtual std::optional<std::string> description() const = 0;
  virtual std::optional<std::string> usbManufacturer() const = 0;

  virtual void open() = 0; // for reading and writing
  virtual void configure(const SerialPortConfig& config) = 0;
  // The descriptor to watch for readable data, valid while the port is open.
  virtual int pollFd() const = 0;
  // Whatever is waiting now, at most maxBytes; empty when nothing is.
  virtual std::vector<std::uint8_t> readAvailable(std::size_t maxBytes) = 0;
  // Writes what the port takes now without waiting; gives the bytes written (0 when it would
  // have to wait: the descriptor then becomes writable again).
  virtual std::size_t writeAvailable(std::span<const std::uint8_t> bytes) = 0;
  virtual void close() = 0;
  virtual std::string lastError() const = 0;
};

class SerialPorts {
public:
  virtual ~SerialPorts() = default;
  // The names (device paths) of the ports the system lists, in its order.
  virtual std::vector<std::string> portNames() = 0;
  // A port object for a device path, or nullptr when the library cannot make one.
  virtual std::unique_ptr<SerialPort> portByName(const std::string& path) = 0;
};

} // namespace vesk
