#include "app/core/terminal/serial_line_settings.h"

namespace vesk {

SerialPortConfig portConfigOf(const SerialSettings& settings) {
  SerialPortConfig config{
      .baudRate = settings.baudRate, .dataBits = settings.dataBits, .stopBits = settings.stopBits};
  if (settings.parity == "odd") config.parity = SerialParity::odd;
  if (settings.parity == "even") config.parity = SerialParity::even;
  if (settings.flowControl == "hardware") config.flowControl = SerialFlowControl::rtsCts;
  if (settings.flowControl == "software") config.flowControl = SerialFlowControl::xonXoff;
  return config;
}

std::vector<std::string> sttyArgumentsOf(const std::string& path, const SerialSettings& settings) {
  std::vector<std::string> arguments{"stty",
                                     "-F",
                                     path,
                                     std::to_string(settings.baudRate),
                                     "raw",
                                     "-echo",
                                     "cs" + std::to_string(settings.dataBits)};
  const SerialPortConfig config = portConfigOf(settings);
  switch (config.parity) {
  case SerialParity::odd: arguments.insert(arguments.end(), {"parenb", "parodd"}); break;
  case SerialParity::even: arguments.insert(arguments.end(), {"parenb", "-parodd"}); break;
  case SerialParity::none: arguments.emplace_back("-parenb"); break;
  }
  arguments.emplace_back(settings.stopBits == 2 ? "cstopb" : "-cstopb");
  switch (config.flowControl) {
  case SerialFlowControl::rtsCts:
    arguments.insert(arguments.end(), {"crtscts", "-ixon", "-ixoff"});
    break;
  case SerialFlowControl::xonXoff:
    arguments.insert(arguments.end(), {"-crtscts", "ixon", "ixoff"});
    break;
  case SerialFlowControl::none:
    arguments.insert(arguments.end(), {"-crtscts", "-ixon", "-ixoff"});
    break;
  }
  return arguments;
}

} // namespace vesk
