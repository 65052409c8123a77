/*
 * Declares the C entry point that registers the serial-port service, and its name.
 */
#pragma once

#include "app/platform/plugin_registrar.h"

inline constexpr char kVeskSerialPluginName[] = "VeskSerialPlugin";

// Serial ports through libserialport.
G_BEGIN_DECLS
void vesk_serial_plugin_register_with_registrar(VeskPluginRegistrar* registrar);
G_END_DECLS
