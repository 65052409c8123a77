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

// A desktop secret service (gnome-keyring, unlocked, with a fresh login keyring) on a private
// session bus.
class SecretService {
public:
  SecretService();

private:
  PrivateSessionBus m_bus;
  TempDir m_home;
  std::unique_ptr<ChildProcess> m_keyring;
};

} // namespace vesk::testing
