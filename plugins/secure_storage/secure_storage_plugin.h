#pragma once

#include "app/platform/plugin_registrar.h"

inline constexpr char kVeskSecureStoragePluginName[] = "VeskSecureStoragePlugin";

// Short secrets in the desktop session's secret service (libsecret).
G_BEGIN_DECLS
void vesk_secure_storage_plugin_register_with_registrar(VeskPluginRegistrar* registrar);
G_END_DECLS
