#include "plugins/webview/webview_plugin.h"

#include "app/platform/platform_registry.h"
#include "app/platform/web_views.h"
#include "plugins/webview/webkit_window.h"

#include <dlfcn.h>
#include <gmodule.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vesk {
namespace {

constexpr char kWindowModule[] = "libvesk_webkit_window.so";

// The folder this plug-in was loaded from; the WebKitGTK module lies beside it.
std::string pluginFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&vesk_webview_plugin_register_with_registrar), &info) == 0 ||
      !info.dli_fname) {
    return ".";
  }
  gchar* folder = g_path_get_dirname(info.dli_fname);
  std::string result = folder;
  g_free(folder);
  return result;
}

using OpenWindow = decltype(&vesk_webkit_window_open);

class WebKitWebViews : public WebViews {
public:
  explicit WebKitWebViews(GtkWidget* view) : m_view(view) {}

  // Our web-view windows are ordinary toplevels of this process: no helper instance exists.
  bool runTitleBarIfRequested(const std::vector<std::string>&) override { return false; }

  std::unique_ptr<WebViewWindow> open(const WebViewOptions& options, Decide decide,
                                      Closed closed) override {
    return std::unique_ptr<WebViewWindow>(openWindow()(m_view, &options, &decide, &closed));
  }

private:
  // Loads WebKitGTK the first time a window is asked for; it stays for the process's life.
  OpenWindow openWindow() {
    if (m_openWindow) return m_openWindow;
    const std::string path = pluginFolder() + "/" + kWindowModule;
    GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
    gpointer symbol = nullptr;
    if (!module || !g_module_symbol(module, "vesk_webkit_window_open", &symbol)) {
      throw std::runtime_error("The web view could not be loaded: " +
                               std::string(g_module_error()));
    }
    g_module_make_resident(module);
    m_openWindow = reinterpret_cast<OpenWindow>(symbol);
    return m_openWindow;
  }

  GtkWidget* m_view;
  OpenWindow m_openWindow = nullptr;
};

} // namespace
} // namespace vesk

void vesk_webview_plugin_register_with_registrar(VeskPluginRegistrar* registrar) {
  vesk::registryOf(registrar).provide(std::unique_ptr<vesk::WebViews>(
      std::make_unique<vesk::WebKitWebViews>(vesk_plugin_registrar_get_view(registrar))));
}
