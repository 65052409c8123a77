/*
 * Opens a URL in the desktop's default handler through GIO's asynchronous launcher. The coroutine
 * suspends until the launch has been tried and answers true or false, so a failed launch reaches
 * the caller as false and not as a GError.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include "app/core/async/gio_call.h"
#include "app/platform/platform_registry.h"
#include "app/platform/url_launcher.h"

#include <memory>

namespace vesk {
namespace {

class GioUrlLauncher : public UrlLauncher {
public:
  explicit GioUrlLauncher(GtkWidget* view) : m_view(view) {}

  Task<bool> open(std::string url) override {
    // The getter returns a new reference, which adopt takes over. The context ties the launch to
    // the view's display.
    auto context = ObjectPtr<GdkAppLaunchContext>::adopt(
        gdk_display_get_app_launch_context(gtk_widget_get_display(m_view)));
    ObjectPtr<GAsyncResult> result =
        co_await gioCall([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
          g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()),
                                                  cancellable, done, data);
        });
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri_finish(result.get(), &error);
    // The reason goes to the debug log alone.
    if (error) {
      g_debug("No handler opened the link: %s", error->message);
      g_error_free(error);
    }
    co_return opened;
  }

private:
  // Borrowed without a reference: the view must outlive this launcher.
  GtkWidget* m_view;
};

} // namespace
} // namespace vesk

void vesk_url_launcher_plugin_register_with_registrar(VeskPluginRegistrar* registrar) {
  vesk::registryOf(registrar).provide(std::unique_ptr<vesk::UrlLauncher>(
      std::make_unique<vesk::GioUrlLauncher>(vesk_plugin_registrar_get_view(registrar))));
}
