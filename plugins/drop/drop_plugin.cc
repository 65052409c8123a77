#include "plugins/drop/drop_plugin.h"

#include "app/platform/file_drop.h"
#include "app/platform/platform_registry.h"

#include <memory>

namespace vesk {
namespace {

// One widget taking file drops. Motion is tracked by hand so that a drag without files is
// answered "not here" and goes on to the enclosing widgets.
class GtkFileDropArea : public FileDropArea {
public:
  GtkFileDropArea(GtkWidget* area, FileDropHandlers handlers)
      : m_area(area), m_handlers(std::move(handlers)) {
    gtk_drag_dest_set(area, GtkDestDefaults(0), nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(area);
    gtk_drag_dest_set_track_motion(area, TRUE);
    m_signals[0] =
        g_signal_connect(area, "drag-motion", G_CALLBACK(&GtkFileDropArea::motion), this);
    m_signals[1] = g_signal_connect(area, "drag-leave", G_CALLBACK(&GtkFileDropArea::left), this);
    m_signals[2] = g_signal_connect(area, "drag-drop", G_CALLBACK(&GtkFileDropArea::drop), this);
    m_signals[3] =
        g_signal_connect(area, "drag-data-received", G_CALLBACK(&GtkFileDropArea::received), this);
  }
  ~GtkFileDropArea() override {
    for (const gulong signal : m_signals) g_signal_handler_disconnect(m_area, signal);
    gtk_drag_dest_unset(m_area);
  }

private:
  bool carriesFiles(GdkDragContext* context) const {
    return gtk_drag_dest_find_target(m_area, context, nullptr) != GDK_NONE;
  }

  void setOver(bool over) {
    if (m_over == over) return;
    m_over = over;
    if (m_handlers.hover) m_handlers.hover(over);
  }

  static gboolean motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                         GtkFileDropArea* self) {
    if (!self->carriesFiles(context)) return FALSE;
    self->setOver(true);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
  }

  static void left(GtkWidget*, GdkDragContext*, guint, GtkFileDropArea* self) {
    self->setOver(false);
  }

  static gboolean drop(GtkWidget* area, GdkDragContext* context, gint, gint, guint time,
                       GtkFileDropArea* self) {
    const GdkAtom target = gtk_drag_dest_find_target(area, context, nullptr);
    if (target == GDK_NONE) return FALSE;
    self->setOver(false);
    gtk_drag_get_data(area, context, target, time);
    return TRUE;
  }

  static void received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                       guint, guint time, GtkFileDropArea* self) {
    gchar** uris = gtk_selection_data_get_uris(data);
    const std::vector<std::string> paths = localPathsFromUris(uris);
    g_strfreev(uris);
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (!paths.empty() && self->m_handlers.dropped) self->m_handlers.dropped(paths);
  }

  GtkWidget* m_area;
  FileDropHandlers m_handlers;
  gulong m_signals[4] = {};
  bool m_over = false;
};

class GtkFileDrop : public FileDrop {
public:
  std::unique_ptr<FileDropArea> accept(GtkWidget* area, FileDropHandlers handlers) override {
    return std::make_unique<GtkFileDropArea>(area, std::move(handlers));
  }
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
  vesk::registryOf(registrar).provide(
      std::unique_ptr<vesk::FileDrop>(std::make_unique<vesk::GtkFileDrop>()));
}
