#include "app/core/terminal/serial_port_list.h"

#include "app/core/trimmed.h"

#include <exception>
#include <optional>

namespace vesk {
namespace {

std::string descriptionOf(SerialPorts& ports, const std::string& path) {
  std::string description;
  try {
    const std::unique_ptr<SerialPort> port = ports.portByName(path);
    if (!port) return description;
    for (const std::optional<std::string>& part : {port->description(), port->usbManufacturer()}) {
      const std::string text = part ? trimmed(*part) : "";
      if (text.empty() || text == description) continue;
      description += (description.empty() ? "" : "  ·  ") + text;
    }
  } catch (const std::exception&) {
    description.clear();
  }
  return description;
}

} // namespace

std::vector<SerialPortListing> listSerialPorts(SerialPorts* ports) {
  std::vector<SerialPortListing> listed;
  if (!ports) return listed;
  try {
    for (const std::string& path : ports->portNames()) {
      listed.push_back({.path = path, .description = descriptionOf(*ports, path)});
    }
  } catch (const std::exception&) {
    listed.clear();
  }
  return listed;
}

} // namespace vesk
