#include "app/core/async/fd_ready.h"
#include "app/platform/platform_registry.h"
#include "plugins/serial/serial_plugin.h"
#include "tests/support/plugin_registration.h"
#include "tests/support/pty_pair.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;

SerialPorts& registerSerial(PlatformRegistry& registry) {
  testing::registerPlugin(registry, kVeskSerialPluginName,
                          vesk_serial_plugin_register_with_registrar);
  return *registry.serialPorts();
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// libserialport makes port objects only for devices the kernel lists as serial ports (it reads
// their details from sysfs), so a pseudo-terminal, linked or not, is refused: the serial
// channel then falls back to configuring the device itself.
TEST(SerialPluginTest, PseudoTerminalIsNotAPortObject) {
  testing::PtyPair pair;
  PlatformRegistry registry;
  SerialPorts& ports = registerSerial(registry);
  EXPECT_EQ(ports.portByName(pair.portPath()), nullptr);
  EXPECT_EQ(ports.portByName(pair.linkPath()), nullptr);
  EXPECT_EQ(ports.portByName("/nonexistent/ttyUSB9"), nullptr);
}

// The machine's first UART, put into its loopback mode, so that what the port writes comes
// back to it as if a cable joined its transmit and receive lines.
class LoopbackUart {
public:
  static constexpr char kDevice[] = "/dev/ttyS0";
  // Whether the machine has a real UART there (a type other than 0, "unknown").
  static bool present() {
    std::ifstream type("/sys/class/tty/ttyS0/type");
    int value = 0;
    return type >> value && value != 0 && access(kDevice, R_OK | W_OK) == 0;
  }
  static void enable(SerialPort& port) {
    int bits = kLoopBit;
    ASSERT_EQ(ioctl(port.pollFd(), TIOCMBIS, &bits), 0);
  }

private:
  static constexpr int kLoopBit = 0x8000; // TIOCM_LOOP
};

Task<std::string> readUntil(SerialPort& port, std::size_t length) {
  std::string text;
  while (text.size() < length) {
    co_await fdReady(port.pollFd(), G_IO_IN);
    const std::vector<std::uint8_t> chunk = port.readAvailable(64);
    text.append(chunk.begin(), chunk.end());
  }
  co_return text;
}

TEST(SerialPluginTest, OpensConfiguresWritesAndReadsAUart) {
  if (!LoopbackUart::present()) GTEST_SKIP() << "this machine has no UART at /dev/ttyS0";
  PlatformRegistry registry;
  SerialPorts& ports = registerSerial(registry);
  std::unique_ptr<SerialPort> port = ports.portByName(LoopbackUart::kDevice);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->name(), LoopbackUart::kDevice);
  EXPECT_EQ(port->usbManufacturer(), std::nullopt); // not a USB adapter
  port->open();
  const SerialPortConfig configs[] = {
      {.baudRate = 9600,
       .dataBits = 7,
       .parity = SerialParity::even,
       .stopBits = 2,
       .flowControl = SerialFlowControl::xonXoff},
      {.baudRate = 115200,
       .dataBits = 8,
       .parity = SerialParity::none,
       .stopBits = 1,
       .flowControl = SerialFlowControl::none},
  };
  for (const SerialPortConfig& config : configs) port->configure(config);
  LoopbackUart::enable(*port);

  EXPECT_EQ(port->writeAvailable(bytesOf("show version\r")), 13u);
  EXPECT_EQ(testing::runUntilDone(readUntil(*port, 13), 5s), "show version\r");
  EXPECT_TRUE(port->readAvailable(64).empty());
  port->close();
  port->close(); // closing twice does nothing more
}

TEST(SerialPluginTest, FailuresCarryTheLibraryMessage) {
  if (!LoopbackUart::present()) GTEST_SKIP() << "this machine has no UART at /dev/ttyS0";
  PlatformRegistry registry;
  SerialPorts& ports = registerSerial(registry);
  std::unique_ptr<SerialPort> port = ports.portByName(LoopbackUart::kDevice);
  ASSERT_NE(port, nullptr);
  // A port that is not open cannot be configured.
  EXPECT_THROW(port->configure({}), SerialPortError);
  EXPECT_FALSE(port->lastError().empty());

  port->open();
  try {
    port->configure({.dataBits = 3});
    FAIL() << "three data bits were accepted";
  } catch (const SerialPortError& error) {
    EXPECT_EQ(port->lastError(), error.what());
    EXPECT_FALSE(port->lastError().empty());
  }
}

TEST(SerialPluginTest, ListsPortNamesThatMakePortObjects) {
  PlatformRegistry registry;
  SerialPorts& ports = registerSerial(registry);
  for (const std::string& name : ports.portNames()) {
    std::unique_ptr<SerialPort> port = ports.portByName(name);
    ASSERT_NE(port, nullptr) << name;
    EXPECT_EQ(port->name(), name);
  }
}

} // namespace
} // namespace vesk
