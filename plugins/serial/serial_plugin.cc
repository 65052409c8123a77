/*
 * Lists serial ports and drives them through libserialport, without blocking on reads and writes.
 * LibSerialPorts turns a path into a LibSerialPort, which owns the library's handle from then on.
 * A port comes back unopened: call open() first, then configure(), then wait on pollFd() and move
 * bytes with readAvailable() and writeAvailable(). Failures that go through check() are kept for
 * lastError() and thrown as SerialPortError.
 */
#include "plugins/serial/serial_plugin.h"

#include "app/platform/platform_registry.h"
#include "app/platform/serial_ports.h"

#include <libserialport.h>

#include <memory>

namespace vesk {
namespace {

// The text for a failed libserialport call.
std::string errorText(sp_return code) {
  switch (code) {
  case SP_ERR_ARG: return "Invalid argument.";
  case SP_ERR_MEM: return "Out of memory.";
  case SP_ERR_SUPP: return "Operation not supported by this port.";
  case SP_ERR_FAIL: {
    // The library allocates this text from the system's last error, so it is fetched before other
    // calls can change that, copied, and given back.
    char* message = sp_last_error_message();
    std::string text = message ? message : "The serial port call failed.";
    sp_free_error_message(message);
    return text;
  }
  case SP_OK: break;
  }
  return "The serial port call failed.";
}

// Port details may be missing, and a std::string must not be built from null.
std::optional<std::string> optionalText(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

class LibSerialPort : public SerialPort {
public:
  LibSerialPort(sp_port* port, std::string name) : m_port(port), m_name(std::move(name)) {}
  ~LibSerialPort() override {
    // Not passed through check(): an exception leaving a destructor would end the program.
    if (m_open) sp_close(m_port);
    sp_free_port(m_port);
  }

  const std::string& name() const override { return m_name; }
  std::optional<std::string> description() const override {
    return optionalText(sp_get_port_description(m_port));
  }
  std::optional<std::string> usbManufacturer() const override {
    return optionalText(sp_get_port_usb_manufacturer(m_port));
  }

  void open() override {
    check(sp_open(m_port, SP_MODE_READ_WRITE));
    // Set after the check, so that a failed open leaves nothing for close() or the destructor to
    // close.
    m_open = true;
  }

  void configure(const SerialPortConfig& config) override {
    sp_port_config* settings = nullptr;
    check(sp_new_config(&settings));
    // Frees the settings also when one of the checks below throws.
    std::unique_ptr<sp_port_config, decltype(&sp_free_config)> owned(settings, &sp_free_config);
    // Starts from the port's current settings, so what is not set below keeps its value.
    check(sp_get_config(m_port, settings));
    check(sp_set_config_baudrate(settings, config.baudRate));
    check(sp_set_config_bits(settings, config.dataBits));
    // The cast keeps the number as it is: the values of parity, and of flowControl below, must
    // equal libserialport's own.
    check(sp_set_config_parity(settings, static_cast<sp_parity>(config.parity)));
    check(sp_set_config_stopbits(settings, config.stopBits));
    check(sp_set_config_flowcontrol(settings, static_cast<sp_flowcontrol>(config.flowControl)));
    check(sp_set_config(m_port, settings));
  }

  int pollFd() const override {
    int fd = -1;
    sp_get_port_handle(m_port, &fd);
    return fd;
  }

  std::vector<std::uint8_t> readAvailable(std::size_t maxBytes) override {
    std::vector<std::uint8_t> bytes(maxBytes);
    const int count = check(sp_nonblocking_read(m_port, bytes.data(), bytes.size()));
    // Cuts the buffer to what had arrived: with maxBytes 256 and 10 bytes waiting, 10 are
    // returned. With none waiting the result is empty, not an error.
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
  }

  // May take fewer bytes than offered, even none: the caller must offer the rest again.
  std::size_t writeAvailable(std::span<const std::uint8_t> bytes) override {
    return static_cast<std::size_t>(
        check(sp_nonblocking_write(m_port, bytes.data(), bytes.size())));
  }

  void close() override {
    if (!m_open) return;
    // Cleared before the close, so that a failing sp_close is not repeated by the destructor.
    m_open = false;
    // What the line has not sent is dropped: closing a tty otherwise waits (up to 30 s) for it
    // to drain, which a stalled adapter or a peer holding flow control never lets happen.
    sp_flush(m_port, SP_BUF_OUTPUT);
    check(sp_close(m_port));
  }

  std::string lastError() const override { return m_lastError; }

private:
  int check(int result) {
    // libserialport reports errors as negative numbers; zero and above are success or a byte
    // count.
    if (result >= 0) return result;
    m_lastError = errorText(static_cast<sp_return>(result));
    throw SerialPortError(m_lastError);
  }

  sp_port* m_port;
  std::string m_name;
  bool m_open = false;
  std::string m_lastError;
};

class LibSerialPorts : public SerialPorts {
public:
  std::vector<std::string> portNames() override {
    sp_port** list = nullptr;
    const sp_return result = sp_list_ports(&list);
    if (result != SP_OK) throw SerialPortError(errorText(result));
    std::vector<std::string> names;
    // The list ends with a null entry. The names are copied because they belong to the ports freed
    // with the list.
    for (sp_port** port = list; *port; ++port) names.emplace_back(sp_get_port_name(*port));
    sp_free_port_list(list);
    return names;
  }

  std::unique_ptr<SerialPort> portByName(const std::string& path) override {
    sp_port* port = nullptr;
    // Any failure gives null, not just an unknown path.
    if (sp_get_port_by_name(path.c_str(), &port) != SP_OK) return nullptr;
    return std::make_unique<LibSerialPort>(port, path);
  }
};

} // namespace
} // namespace vesk

void vesk_serial_plugin_register_with_registrar(VeskPluginRegistrar* registrar) {
  vesk::registryOf(registrar).provide(
      std::unique_ptr<vesk::SerialPorts>(std::make_unique<vesk::LibSerialPorts>()));
}
