/*
 * Implements the GObject handed to a plug-in's registration function, which carries a name, a view
 * and the registry to fill. newPluginRegistrar creates the object and then sets its fields; the
 * accessors only read them.
 */
#include "app/platform/plugin_registrar.h"

#include "app/platform/platform_registry.h"

struct _VeskPluginRegistrar {
  GObject parent_instance;
  char* name;
  GtkWidget* view; // not owned: the view owns the registry and outlives registration
  vesk::PlatformRegistry* registry;
};

G_DEFINE_TYPE(VeskPluginRegistrar, vesk_plugin_registrar, G_TYPE_OBJECT)

static void vesk_plugin_registrar_finalize(GObject* object) {
  // Only the name is freed, being the registrar's own copy; the view and registry are borrowed.
  g_free(VESK_PLUGIN_REGISTRAR(object)->name);
  G_OBJECT_CLASS(vesk_plugin_registrar_parent_class)->finalize(object);
}

static void vesk_plugin_registrar_class_init(VeskPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = vesk_plugin_registrar_finalize;
}

// Nothing to set: GObject zeroes new instances, and newPluginRegistrar fills the fields.
static void vesk_plugin_registrar_init(VeskPluginRegistrar*) {}

GtkWidget* vesk_plugin_registrar_get_view(VeskPluginRegistrar* registrar) {
  return registrar->view;
}

const char* vesk_plugin_registrar_get_name(VeskPluginRegistrar* registrar) {
  return registrar->name;
}

namespace vesk {

// The caller owns the returned reference and releases it with g_object_unref.
VeskPluginRegistrar* newPluginRegistrar(const char* name, GtkWidget* view,
                                        PlatformRegistry& registry) {
  auto* registrar =
      VESK_PLUGIN_REGISTRAR(g_object_new(vesk_plugin_registrar_get_type(), nullptr));
  registrar->name = g_strdup(name);
  registrar->view = view;
  registrar->registry = &registry;
  return registrar;
}

PlatformRegistry& registryOf(VeskPluginRegistrar* registrar) { return *registrar->registry; }

} // namespace vesk
