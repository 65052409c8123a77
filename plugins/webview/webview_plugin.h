#pragma once

#include "app/platform/plugin_registrar.h"

inline constexpr char kVeskWebViewPluginName[] = "VeskWebViewPlugin";

// Opens web pages in windows of their own (WebKitGTK) and lets the app approve each navigation.
G_BEGIN_DECLS
void vesk_webview_plugin_register_with_registrar(VeskPluginRegistrar* registrar);
G_END_DECLS
