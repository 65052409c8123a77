#include "tests/support/secret_service.h"

#include <gio/gio.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace vesk::testing {
namespace {

bool nameHasOwner(const std::string& address, const char* name) {
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!connection) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      1000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(connection);
  return owned;
}

} // namespace

PrivateSessionBus::PrivateSessionBus() {
  requireProgram("dbus-daemon", "dbus");
  const std::string config = m_dir.file("bus.conf");
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir="
      << m_dir.path()
      << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
         "<allow own=\"*\"/></policy></busconfig>\n";
  m_daemon = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--print-address=1",
                               "--nofork"},
      ChildOptions{.captureOutput = true});
  m_address = m_daemon->readLine();
  if (m_address.empty()) throw std::runtime_error("the private D-Bus daemon did not start");
  const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  m_previousAddress = previous ? previous : "disabled:";
  setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
  setenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress.c_str(), 1);
}

KeyringDaemon::KeyringDaemon(const PrivateSessionBus& bus) {
  requireProgram("gnome-keyring-daemon", "gnome-keyring");
  m_keyring = std::make_unique<ChildProcess>(
      std::vector<std::string>{"gnome-keyring-daemon", "--unlock", "--components=secrets",
                               "--foreground"},
      ChildOptions{.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                   {"HOME", m_home.path()},
                                   {"XDG_DATA_HOME", m_home.file("data")},
                                   {"XDG_RUNTIME_DIR", bus.directory()}},
                   .standardInput = "vesk-test-keyring-password"});
  if (!waitFor([&] { return nameHasOwner(bus.address(), "org.freedesktop.secrets"); })) {
    throw std::runtime_error("gnome-keyring-daemon did not offer the secret service");
  }
}

} // namespace vesk::testing
