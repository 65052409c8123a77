#pragma once

#include "app/models/host_payload.h"
#include "app/platform/serial_ports.h"

#include <string>
#include <vector>

namespace vesk {

// A host's serial settings for the port library. Parity other than "odd" or "even" is none;
// flow control other than "hardware" or "software" is none.
SerialPortConfig portConfigOf(const SerialSettings& settings);

// The same settings as stty's arguments for the device at path, raw and without echo.
std::vector<std::string> sttyArgumentsOf(const std::string& path, const SerialSettings& settings);

// text trimmed, ending in a full stop (a system's error text often has none).
std::string asSentence(const std::string& text);

} // namespace vesk
