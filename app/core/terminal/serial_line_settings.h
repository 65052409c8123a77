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

// The sentences both kinds of serial channel end or fail with.
inline constexpr char kSerialDialout[] =
    " On Linux, your user usually needs to be in the dialout group.";
inline constexpr char kSerialStopped[] =
    "The serial port stopped responding. Check that the device is still connected.";
inline constexpr char kSerialWriteFailed[] =
    "Writing to the serial port failed. Check that the device is still connected.";

} // namespace vesk
