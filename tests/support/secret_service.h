#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>

namespace vesk::testing {

// A private D-Bus session bus for this test process, with no services that it could start on
// its own: DBUS_SESSION_BUS_ADDRESS points at it while the object lives. Make it before the
// first D-Bus call of the process.
class PrivateSessionBus {
public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  const std::string& address() const { return m_address; }
  const std::string& directory() const { return m_dir.path(); }

private:
  TempDir m_dir;
  std::unique_ptr<ChildProcess> m_daemon;
  std::string m_address;
  std::string m_previousAddress;
};

// gnome-keyring, unlocked with a fresh login keyring, offering the secret service on bus.
class KeyringDaemon {
public:
  explicit KeyringDaemon(const PrivateSessionBus& bus);

private:
  TempDir m_home;
  std::unique_ptr<ChildProcess> m_keyring;
};

// A desktop secret service on a private session bus of its own.
class SecretService {
public:
  SecretService() : m_keyring(m_bus) {}

private:
  PrivateSessionBus m_bus;
  KeyringDaemon m_keyring;
};

} // namespace vesk::testing
