#pragma once

#include "app/platform/platform_registry.h"
#include "app/platform/plugin_registrar.h"

namespace vesk::testing {

// Registers one plug-in with registry as the launcher does: a registrar under the plug-in's
// name, serving view (which may be null for plug-ins that draw nothing), then released.
inline void registerPlugin(PlatformRegistry& registry, const char* name,
                           void (*registerWithRegistrar)(VeskPluginRegistrar*),
                           GtkWidget* view = nullptr) {
  VeskPluginRegistrar* registrar = newPluginRegistrar(name, view, registry);
  registerWithRegistrar(registrar);
  g_object_unref(registrar);
}

} // namespace vesk::testing
