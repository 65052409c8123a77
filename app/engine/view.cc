/*
 * Hosts the application in a GTK event box and starts it once the widget is realized. Instance
 * initialisation builds the plug-in registry and the host; realizing queues run_entry() on the
 * main loop, which passes the project's arguments and the host to vesk::main(). The host reports
 * its first content back through a callback that emits the signal. The C++ state hangs off a raw
 * pointer because GObject allocates the instance without running constructors; it is emptied in
 * dispose and deleted in finalize.
 */
#include "app/engine/view.h"

#include "app/core/async/unhandled_failure.h"
#include "app/engine/view_host.h"
#include "app/main.h"
#include "app/platform/platform_registry.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The host keeps a reference to the registry, so it is declared after it and destroyed before it.
struct ViewState {
  std::unique_ptr<vesk::PlatformRegistry> registry = std::make_unique<vesk::PlatformRegistry>();
  std::unique_ptr<vesk::ViewHost> host;
  GdkRGBA background{0, 0, 0, 1};
  guint entryIdle = 0;
  bool entryRan = false;
};

} // namespace

struct _VeskView {
  GtkEventBox parent_instance;
  VeskProject* project;
  ViewState* state;
};

G_DEFINE_TYPE(VeskView, vesk_view, GTK_TYPE_EVENT_BOX)

enum { kFirstFrameSignal, kSignalCount };
static guint signals[kSignalCount];

static gboolean run_entry(gpointer data) {
  auto* self = VESK_VIEW(data);
  // The source ends when this function returns, so its id is cleared for dispose not to remove a
  // source that is gone.
  self->state->entryIdle = 0;
  self->state->entryRan = true;
  std::vector<std::string> arguments;
  for (const char* const* argument = vesk_project_get_entry_arguments(self->project); *argument;
       ++argument) {
    arguments.emplace_back(*argument);
  }
  // An exception must not unwind through the C frames of the GLib main loop, so whatever the entry
  // throws is stopped and reported here.
  try {
    vesk::main(arguments, *self->state->host);
  } catch (...) {
    vesk::reportUnhandledFailure(std::current_exception());
  }
  return G_SOURCE_REMOVE;
}

static void vesk_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(vesk_view_parent_class)->realize(widget);
  auto* self = VESK_VIEW(widget);
  // A widget can be realized more than once. The pending id and entryRan together keep the entry
  // to a single run.
  if (!self->state->entryRan && !self->state->entryIdle) {
    self->state->entryIdle = g_idle_add(run_entry, self);
  }
}

static gboolean vesk_view_draw(GtkWidget* widget, cairo_t* cr) {
  // Only the view's own area: the context may reach over the rest of the window.
  gdk_cairo_set_source_rgba(cr, &VESK_VIEW(widget)->state->background);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                  gtk_widget_get_allocated_height(widget));
  cairo_fill(cr);
  // The parent draws the child after the fill, so the content lies on top of the background.
  return GTK_WIDGET_CLASS(vesk_view_parent_class)->draw(widget, cr);
}

// GObject may run dispose more than once, so each step leaves a null or zero that makes a repeat
// harmless. The host goes before the registry it refers to, and while the view is still a working
// container, because its destructor removes the content from it. The emptied state stays until
// finalize.
static void vesk_view_dispose(GObject* object) {
  auto* self = VESK_VIEW(object);
  if (self->state) {
    if (self->state->entryIdle) g_source_remove(self->state->entryIdle);
    self->state->entryIdle = 0;
    self->state->host.reset();
    self->state->registry.reset(); // the plug-ins' facilities let go of the view here
  }
  g_clear_object(&self->project);
  G_OBJECT_CLASS(vesk_view_parent_class)->dispose(object);
}

static void vesk_view_finalize(GObject* object) {
  delete VESK_VIEW(object)->state;
  G_OBJECT_CLASS(vesk_view_parent_class)->finalize(object);
}

static void vesk_view_class_init(VeskViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = vesk_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = vesk_view_finalize;
  GTK_WIDGET_CLASS(klass)->realize = vesk_view_realize;
  GTK_WIDGET_CLASS(klass)->draw = vesk_view_draw;
  signals[kFirstFrameSignal] = g_signal_new("first-frame", vesk_view_get_type(),
                                            G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                                            G_TYPE_NONE, 0);
}

static void vesk_view_init(VeskView* self) {
  self->state = new ViewState();
  // Tells GTK that the widget paints its own background, which the draw handler does.
  gtk_widget_set_app_paintable(GTK_WIDGET(self), TRUE);
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
  // The callback holds a plain pointer to the view. That works because the view owns the host and
  // drops it in dispose, which also cancels a pending call.
  self->state->host = std::make_unique<vesk::ViewHost>(
      GTK_CONTAINER(self), *self->state->registry,
      [self] { g_signal_emit(self, signals[kFirstFrameSignal], 0); });
}

VeskView* vesk_view_new(VeskProject* project) {
  auto* view = VESK_VIEW(g_object_new(vesk_view_get_type(), nullptr));
  // The project arrives only after initialisation has finished, so vesk_view_init() cannot use it.
  // The reference taken here is released in dispose.
  view->project = VESK_PROJECT(g_object_ref(project));
  return view;
}

void vesk_view_set_background_color(VeskView* view, const GdkRGBA* color) {
  view->state->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

VeskPluginRegistrar* vesk_view_get_registrar_for_plugin(VeskView* view, const char* name) {
  return vesk::newPluginRegistrar(name, GTK_WIDGET(view), *view->state->registry);
}
