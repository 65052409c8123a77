#pragma once

#include "app/platform/plugin_registrar.h"

inline constexpr char kVeskUrlLauncherPluginName[] = "VeskUrlLauncherPlugin";

// Opens links and mail addresses in the desktop's handler for them.
G_BEGIN_DECLS
void vesk_url_launcher_plugin_register_with_registrar(VeskPluginRegistrar* registrar);
G_END_DECLS
