#include "launcher/register_plugins.h"

#include "plugins/drop/drop_plugin.h"
#include "plugins/file_chooser/file_chooser_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/serial/serial_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/webview/webview_plugin.h"

namespace {

void register_one(VeskView* view, const char* registrar_name,
                  void (*register_with_registrar)(VeskPluginRegistrar*)) {
  VeskPluginRegistrar* registrar = vesk_view_get_registrar_for_plugin(view, registrar_name);
  register_with_registrar(registrar);
  g_object_unref(registrar);
}

} // namespace

void register_plugins(VeskView* view) {
  register_one(view, kVeskDropPluginName, vesk_drop_plugin_register_with_registrar);
  register_one(view, kVeskWebViewPluginName, vesk_webview_plugin_register_with_registrar);
  register_one(view, kVeskFileChooserPluginName,
               vesk_file_chooser_plugin_register_with_registrar);
  register_one(view, kVeskSerialPluginName, vesk_serial_plugin_register_with_registrar);
  register_one(view, kVeskSecureStoragePluginName,
               vesk_secure_storage_plugin_register_with_registrar);
  register_one(view, kVeskUrlLauncherPluginName, vesk_url_launcher_plugin_register_with_registrar);
}
