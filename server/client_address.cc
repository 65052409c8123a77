/*
 * Reads a peer's address and reduces it to the key that limits count by.
 */
#include "server/client_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace vesk::sync {

std::string remoteAddressOf(GSocket* socket) {
  GSocketAddress* address = g_socket_get_remote_address(socket, nullptr);
  if (!address) return "";
  std::string text;
  if (G_IS_INET_SOCKET_ADDRESS(address)) {
    gchar* shown =
        g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address)));
    text = shown;
    g_free(shown);
  }
  g_object_unref(address);
  return text;
}

std::string clientOf(const std::string& address) {
  in6_addr v6{};
  // Mapped IPv4 addresses stay whole: they share their first 8 bytes, so cutting them would count
  // them all as one client.
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1 || IN6_IS_ADDR_V4MAPPED(&v6)) return address;
  // Keeps bytes 0 to 7, the network's 64 bits.
  std::memset(v6.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

} // namespace vesk::sync
