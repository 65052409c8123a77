#include "plugins/drop/drop_plugin.h"

#include "app/platform/file_drop.h"
#include "app/platform/platform_registry.h"

#include <sigc++/signal.h>

#include <memory>

namespace vesk {
namespace {

class GtkFileDrop : public FileDrop {
public:
  explicit GtkFileDrop(GtkWidget* view) : m_view(view) {
    gtk_drag_dest_set(view, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(view);
    m_handler = g_signal_connect(view, "drag-data-received", G_CALLBACK(&GtkFileDrop::received),
                                 this);
  }
  ~GtkFileDrop() override {
    g_signal_handler_disconnect(m_view, m_handler);
    gtk_drag_dest_unset(m_view);
  }

  ScopedConnection onDrop(Handler handler) override {
    return ScopedConnection(m_dropped.connect(std::move(handler)));
  }

private:
  static void received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                       guint, gpointer self) {
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    const std::vector<std::string> paths = localPathsFromUris(uris);
    g_strfreev(uris);
    if (!paths.empty()) static_cast<GtkFileDrop*>(self)->m_dropped.emit(paths);
  }

  GtkWidget* m_view;
  gulong m_handler = 0;
  sigc::signal<void(const std::vector<std::string>&)> m_dropped;
};

} // namespace

std::vector<std::string> localPathsFromUris(const char* const* uris) {
  std::vector<std::string> paths;
  for (const char* const* uri = uris; uri && *uri; ++uri) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*uri, &host, nullptr);
    // A file URI naming another machine is not a local path.
    const bool local = path && (!host || g_strcmp0(host, "localhost") == 0 ||
                                g_strcmp0(host, g_get_host_name()) == 0);
    if (local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return paths;
}

} // namespace vesk

void vesk_drop_plugin_register_with_registrar(VeskPluginRegistrar* registrar) {
  vesk::registryOf(registrar).provide(std::unique_ptr<vesk::FileDrop>(
      std::make_unique<vesk::GtkFileDrop>(vesk_plugin_registrar_get_view(registrar))));
}
