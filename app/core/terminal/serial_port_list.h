#pragma once

#include "app/platform/serial_ports.h"

#include <string>
#include <vector>

namespace vesk {

// A serial port the system lists, as the host editor offers it.
struct SerialPortListing {
  std::string path;
  std::string description; // description and USB maker joined with "  ·  ", or empty
};

// The ports the serial facility lists, in its order. A port whose details cannot be read is
// listed without a description; no facility, or a failing list, gives none.
std::vector<SerialPortListing> listSerialPorts(SerialPorts* ports);

} // namespace vesk
