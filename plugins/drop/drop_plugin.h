#pragma once

#include "app/platform/plugin_registrar.h"

#include <string>
#include <vector>

inline constexpr char kVeskDropPluginName[] = "VeskDropPlugin";

// Lets areas of the app take files dropped from the desktop, as local paths.
G_BEGIN_DECLS
void vesk_drop_plugin_register_with_registrar(VeskPluginRegistrar* registrar);
G_END_DECLS

namespace vesk {
// The local paths among the URIs of a drop, in order; other URIs are left out.
std::vector<std::string> localPathsFromUris(const char* const* uris);
} // namespace vesk
