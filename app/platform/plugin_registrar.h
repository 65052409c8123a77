#pragma once

#include <gtk/gtk.h>

// What a plug-in's registration function receives: the view it serves and the registry that
// takes its facility. Made by the view (VeskView) for each plug-in by name.
G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(VeskPluginRegistrar, vesk_plugin_registrar, VESK, PLUGIN_REGISTRAR, GObject)

GtkWidget* vesk_plugin_registrar_get_view(VeskPluginRegistrar* registrar);
const char* vesk_plugin_registrar_get_name(VeskPluginRegistrar* registrar);
G_END_DECLS

#ifdef __cplusplus
namespace vesk {
class PlatformRegistry;

// A registrar for the plug-in called name, serving view and filling registry; both must
// outlive it.
VeskPluginRegistrar* newPluginRegistrar(const char* name, GtkWidget* view,
                                        PlatformRegistry& registry);
PlatformRegistry& registryOf(VeskPluginRegistrar* registrar);
} // namespace vesk
#endif
