/*
 * Gives each host protocol its display name, with "SSH" for a value outside the enumeration.
 */
#include "app/models/vault_enums.h"

namespace vesk {

std::string_view label(HostProtocol protocol) {
  switch (protocol) {
  case HostProtocol::ssh: return "SSH";
  case HostProtocol::mosh: return "Mosh";
  case HostProtocol::telnet: return "Telnet";
  case HostProtocol::serial: return "Serial";
  }
  return "SSH";
}

} // namespace vesk
