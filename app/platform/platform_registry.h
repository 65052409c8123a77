/*
 * Owns one object per platform facility and lends it out by plain pointer. Plug-ins hand theirs
 * over through the provide overloads, and the app then fetches each through its getter.
 * Registration therefore has to come before the first use.
 */
#pragma once

#include "app/platform/file_chooser.h"
#include "app/platform/file_drop.h"
#include "app/platform/local_authentication.h"
#include "app/platform/secure_storage.h"
#include "app/platform/serial_ports.h"
#include "app/platform/url_launcher.h"
#include "app/platform/web_views.h"

#include <memory>

namespace vesk {

// What the platform plug-ins provide, filled in by their registration functions. The app asks
// here for each facility; a facility no plug-in provided is nullptr.
class PlatformRegistry {
public:
  // The pointer's type selects the overload, so a plug-in can pass a unique_ptr to its own class
  // as long as that class derives from just one facility. Providing the same facility again
  // destroys the earlier object, and pointers already fetched for it become invalid.
  void provide(std::unique_ptr<FileDrop> facility) { m_fileDrop = std::move(facility); }
  void provide(std::unique_ptr<WebViews> facility) { m_webViews = std::move(facility); }
  void provide(std::unique_ptr<FileChooser> facility) { m_fileChooser = std::move(facility); }
  void provide(std::unique_ptr<SerialPorts> facility) { m_serialPorts = std::move(facility); }
  void provide(std::unique_ptr<SecureStorage> facility) { m_secureStorage = std::move(facility); }
  void provide(std::unique_ptr<UrlLauncher> facility) { m_urlLauncher = std::move(facility); }
  void provide(std::unique_ptr<LocalAuthentication> facility) {
    m_localAuthentication = std::move(facility);
  }

  // The getters keep ownership here: callers must not delete the result, nor use it after the
  // registry is gone.
  FileDrop* fileDrop() const { return m_fileDrop.get(); }
  WebViews* webViews() const { return m_webViews.get(); }
  FileChooser* fileChooser() const { return m_fileChooser.get(); }
  SerialPorts* serialPorts() const { return m_serialPorts.get(); }
  SecureStorage* secureStorage() const { return m_secureStorage.get(); }
  UrlLauncher* urlLauncher() const { return m_urlLauncher.get(); }
  LocalAuthentication* localAuthentication() const { return m_localAuthentication.get(); }

private:
  std::unique_ptr<FileDrop> m_fileDrop;
  std::unique_ptr<WebViews> m_webViews;
  std::unique_ptr<FileChooser> m_fileChooser;
  std::unique_ptr<SerialPorts> m_serialPorts;
  std::unique_ptr<SecureStorage> m_secureStorage;
  std::unique_ptr<UrlLauncher> m_urlLauncher;
  std::unique_ptr<LocalAuthentication> m_localAuthentication;
};

} // namespace vesk
