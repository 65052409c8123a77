#pragma once

#include "app/models/host_payload.h"

#include <string>

namespace vesk {

// What a host's row in the list says and shows.
struct HostRowTexts {
  std::string title;         // the host's name
  std::string subtitle;      // the target, "Mosh" for a Mosh host, the detected OS
  std::string semanticLabel; // the name, the target and the OS name, for assistive technology
  std::string fallbackIcon;  // when no operating system is known
  bool offersFiles;          // SSH and Mosh hosts can be browsed
};
HostRowTexts hostRowTexts(const HostPayload& host);

} // namespace vesk
