// Serial lines as terminal channels: a pseudo-terminal pair through the stty and cat path, the
// machine's UART (when it has one) through the port library, and the sentences for devices that
// cannot be opened.
#include "app/core/async/task_scope.h"
#include "app/core/failure.h"
#include "app/core/terminal/serial_channel.h"
#include "app/core/terminal/serial_line_settings.h"
#include "app/platform/platform_registry.h"
#include "plugins/serial/serial_plugin.h"
#include "tests/support/child_process.h"
#include "tests/support/plugin_registration.h"
#include "tests/support/pty_pair.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// What a channel printed, and how it ended.
struct Heard {
  explicit Heard(TerminalChannel& channel) {
    channel.listen([this](std::string_view bytes) { text.append(bytes); }, [] {});
    watching.spawn([](TerminalChannel& watched, std::optional<ChannelEnd>& out) -> Task<void> {
      out = co_await watched.done();
    }(channel, end));
  }
  std::string text;
  std::optional<ChannelEnd> end;
  TaskScope watching;
};

// The settings stty reports for a device, one word each.
std::string sttyOf(const std::string& path) {
  testing::ChildProcess stty({"stty", "-F", path, "-a"}, {.captureOutput = true});
  std::string all;
  for (std::string line = stty.readLine(); !line.empty(); line = stty.readLine()) {
    all += line + " ";
  }
  return all;
}

std::string readSome(int fd, std::size_t length) {
  std::string text;
  testing::waitFor([&] {
    char buffer[256];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
    return text.size() >= length;
  });
  return text;
}

TEST(SerialChannelTest, APseudoTerminalIsSetUpWithSttyAndCarriesBothWays) {
  testing::PtyPair pair;
  PlatformRegistry registry;
  testing::registerPlugin(registry, kVeskSerialPluginName,
                          vesk_serial_plugin_register_with_registrar);
  // A link, as under /dev/serial/by-id, opens the device it points at.
  SerialSettings settings{.device = " " + pair.linkPath() + " ",
                          .baudRate = 9600,
                          .dataBits = 8, // a pseudo-terminal takes no other size or parity
                          .parity = "none",
                          .stopBits = 2,
                          .flowControl = "software"};
  std::unique_ptr<TerminalChannel> channel =
      testing::runUntilDone(SerialChannel::open(registry.serialPorts(), settings));
  Heard heard(*channel);
  const std::string set = sttyOf(pair.portPath());
  for (const char* word : {"speed 9600 baud", " cs8 ", " -parenb ", " cstopb ",
                           " -crtscts ", " ixon ", " ixoff ", " -echo "}) {
    EXPECT_NE(set.find(word), std::string::npos) << word << " in " << set;
  }

  const int other = ::open(pair.otherLinkPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  channel->write("show version\r\xff");
  EXPECT_EQ(readSome(other, 14), "show version\r\xff");
  ASSERT_EQ(::write(other, "Router>", 7), 7);
  EXPECT_TRUE(testing::runLoopUntil([&] { return heard.text == "Router>"; }));

  // The far end going away ends the session with its sentence.
  ::close(other);
  pair.cut();
  ASSERT_TRUE(testing::runLoopUntil([&] { return heard.end.has_value(); }));
  EXPECT_EQ(*heard.end, (ChannelEnd{.clean = false,
                                    .message = "The serial port was closed at the other end."}));
  channel->close(); // after its end, closing does nothing more
  channel->close();
}

TEST(SerialChannelTest, DevicesThatCannotBeOpenedAreNamed) {
  testing::TempDir folder;
  const std::string notATty = folder.file("console");
  std::ofstream(notATty) << "";
  const struct {
    std::string device;
    std::string message;
  } cases[] = {
      {"   ", "Choose the serial port to open."},
      {"/dev/ttyVESK9",
       "There is no serial port at /dev/ttyVESK9. Check that the adapter is plugged in."},
      // Outside /dev/ only the port library could open it, and it makes no port of a file.
      {notATty,
       "There is no serial port at " + notATty + ". Check that the adapter is plugged in."},
      {"/dev/null", "Could not set up /dev/null for 115200 8N1. stty: /dev/null: Inappropriate "
                    "ioctl for device."},
  };
  PlatformRegistry registry;
  testing::registerPlugin(registry, kVeskSerialPluginName,
                          vesk_serial_plugin_register_with_registrar);
  for (const auto& c : cases) {
    const std::optional<SerialFailure> failure = testing::failureOf<SerialFailure>(
        SerialChannel::open(registry.serialPorts(), SerialSettings{.device = c.device}));
    ASSERT_TRUE(failure) << c.device;
    EXPECT_EQ(failure->message(), c.message);
    EXPECT_EQ(failure->detail(), "");
  }
}

TEST(SerialChannelTest, SettingsOutsideTheKnownOnesAreNone) {
  const SerialSettings odd{.parity = "mark", .stopBits = 1, .flowControl = "dtr"};
  const SerialPortConfig config = portConfigOf(odd);
  EXPECT_EQ(config.parity, SerialParity::none);
  EXPECT_EQ(config.flowControl, SerialFlowControl::none);
  EXPECT_EQ(sttyArgumentsOf("/dev/ttyUSB0", odd),
            (std::vector<std::string>{"stty", "-F", "/dev/ttyUSB0", "115200", "raw", "-echo", "cs8",
                                      "-parenb", "-cstopb", "-crtscts", "-ixon", "-ixoff"}));
}

// The machine's first UART through the port library, in its loopback mode: what the channel
// writes comes back to it.
TEST(SerialChannelTest, AUartCarriesBothWaysThroughThePortLibrary) {
  std::ifstream type("/sys/class/tty/ttyS0/type");
  int kind = 0;
  if (!(type >> kind) || kind == 0 || access("/dev/ttyS0", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "this machine has no UART at /dev/ttyS0";
  }
  PlatformRegistry registry;
  testing::registerPlugin(registry, kVeskSerialPluginName,
                          vesk_serial_plugin_register_with_registrar);
  std::unique_ptr<TerminalChannel> channel = testing::runUntilDone(
      SerialChannel::open(registry.serialPorts(), SerialSettings{.device = "/dev/ttyS0"}));
  Heard heard(*channel);
  const int uart = ::open("/dev/ttyS0", O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(uart, 0);
  int loop = 0x8000; // TIOCM_LOOP: transmit joined to receive inside the UART
  ASSERT_EQ(ioctl(uart, TIOCMBIS, &loop), 0);
  const std::string sent(3000, 'x'); // more than the UART's buffer takes at once
  channel->write(sent);
  EXPECT_TRUE(testing::runLoopUntil([&] { return heard.text.size() >= sent.size(); }, 10s))
      << heard.text.size();
  EXPECT_EQ(heard.text, sent);
  ioctl(uart, TIOCMBIC, &loop);
  ::close(uart);
  channel->close();
  ASSERT_TRUE(testing::runLoopUntil([&] { return heard.end.has_value(); }));
  EXPECT_TRUE(heard.end->clean);
}

} // namespace
} // namespace vesk
