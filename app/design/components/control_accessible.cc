#include "app/design/components/control_accessible.h"

#include "app/design/components/g_interactive.h"

#include <gtk/gtk-a11y.h>

#include <cstdint>

namespace vesk::design {
namespace {

// The added states of a widget, one bit per AtkStateType, kept on the widget itself.
GQuark reportedStatesQuark() {
  static const GQuark quark = g_quark_from_static_string("vesk-reported-states");
  return quark;
}

std::uintptr_t reportedStates(GtkWidget* widget) {
  return reinterpret_cast<std::uintptr_t>(
      g_object_get_qdata(G_OBJECT(widget), reportedStatesQuark()));
}

using ControlAccessible = GtkContainerAccessible;
using ControlAccessibleClass = GtkContainerAccessibleClass;

void controlActionInit(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(ControlAccessible, control_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, controlActionInit))

// Assistive technology presses a control through its one action, "click": the control is
// activated as by a tap, on a later turn of the loop (the caller is not kept waiting).
gboolean controlDoAction(AtkAction* action, gint index) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
  if (index != 0 || widget == nullptr) {
    return FALSE;
  }
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* control = dynamic_cast<GInteractive*>(Glib::wrap(GTK_WIDGET(data)));
        if (control != nullptr) {
          control->activate();
        }
        g_object_unref(data);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget));
  return TRUE;
}

gint controlActionCount(AtkAction*) { return 1; }

const gchar* controlActionName(AtkAction*, gint index) { return index == 0 ? "click" : nullptr; }

void controlActionInit(AtkActionIface* iface) {
  iface->do_action = controlDoAction;
  iface->get_n_actions = controlActionCount;
  iface->get_name = controlActionName;
}

AtkStateSet* controlRefStateSet(AtkObject* object) {
  AtkStateSet* set = ATK_OBJECT_CLASS(control_accessible_parent_class)->ref_state_set(object);
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  if (widget == nullptr) {
    return set;
  }
  const std::uintptr_t states = reportedStates(widget);
  for (int state = 0; state < ATK_STATE_LAST_DEFINED; ++state) {
    if ((states >> state) & 1U) {
      atk_state_set_add_state(set, static_cast<AtkStateType>(state));
    }
  }
  return set;
}

void control_accessible_class_init(ControlAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->ref_state_set = controlRefStateSet;
}

void control_accessible_init(ControlAccessible*) {}

} // namespace

void useControlAccessible(GtkWidget* widget) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(widget), control_accessible_get_type());
}

void setReportedState(GtkWidget* widget, AtkStateType state, bool on) {
  static_assert(ATK_STATE_LAST_DEFINED < sizeof(std::uintptr_t) * 8);
  const std::uintptr_t bit = std::uintptr_t{1} << state;
  const std::uintptr_t before = reportedStates(widget);
  const std::uintptr_t after = on ? (before | bit) : (before & ~bit);
  if (after == before) {
    return;
  }
  g_object_set_qdata(G_OBJECT(widget), reportedStatesQuark(), reinterpret_cast<void*>(after));
  atk_object_notify_state_change(gtk_widget_get_accessible(widget), state, on);
}

} // namespace vesk::design
