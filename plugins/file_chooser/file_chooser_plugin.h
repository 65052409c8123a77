#pragma once

#include "app/platform/plugin_registrar.h"

inline constexpr char kVeskFileChooserPluginName[] = "VeskFileChooserPlugin";

// The desktop's open and save dialogs (the portal's when the app runs sandboxed).
G_BEGIN_DECLS
void vesk_file_chooser_plugin_register_with_registrar(VeskPluginRegistrar* registrar);
G_END_DECLS
