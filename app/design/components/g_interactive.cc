#include "app/design/components/g_interactive.h"

#include "app/design/components/control_accessible.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

namespace vesk::design {
namespace {

// Room around the control for its focus ring: 2 pixels of gap and 2 of ring.
constexpr int kRingReach = 4;

} // namespace

GInteractive::GInteractive() {
  set_has_window(false);
  set_can_focus(true);
  get_style_context()->add_class("g-interactive");
  useControlAccessible(GTK_WIDGET(gobj()));
  get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
  refresh();
}

GInteractive::~GInteractive() = default;

void GInteractive::setAction(std::function<void()> action) {
  m_action = std::move(action);
  refresh();
}

void GInteractive::setEnabledFlag(bool enabled) {
  m_enabledFlag = enabled;
  refresh();
}

void GInteractive::setSemanticLabel(const std::string& label) {
  get_accessible()->set_name(label);
}

void GInteractive::setAccessibleState(AtkStateType state, bool on) {
  setReportedState(GTK_WIDGET(gobj()), state, on);
}

void GInteractive::setTooltip(const std::optional<std::string>& text) {
  if (text) {
    set_tooltip_text(*text);
  } else {
    set_has_tooltip(false);
  }
}

void GInteractive::activate() {
  if (!acceptsActivation() || !m_action) return;
  // A copy runs: the action may give this control another action, or take it away.
  const std::function<void()> action = m_action;
  action();
}

void GInteractive::refresh() {
  const bool accepting = acceptsActivation();
  m_states.enabled = accepting;
  m_states.hovered = accepting && m_pointerInside;
  m_states.pressed = accepting && m_pointerInside && m_pointerDown;
  m_states.focused = accepting && has_visible_focus();
  set_sensitive(enabled());
  if (m_states.hovered) {
    set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
  } else {
    unset_state_flags(Gtk::STATE_FLAG_PRELIGHT);
  }
  if (m_states.pressed) {
    set_state_flags(Gtk::STATE_FLAG_ACTIVE, false);
  } else {
    unset_state_flags(Gtk::STATE_FLAG_ACTIVE);
  }
  updateCursor();
  queue_draw();
}

void GInteractive::updateCursor() {
  if (!m_eventWindow) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(m_eventWindow),
                                               enabled() ? "pointer" : "not-allowed");
  gdk_window_set_cursor(m_eventWindow, cursor);
  if (cursor) g_object_unref(cursor);
}

void GInteractive::on_realize() {
  set_realized();
  set_window(get_parent_window());
  const Gtk::Allocation allocation = get_allocation();
  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_ONLY;
  attributes.x = allocation.get_x();
  attributes.y = allocation.get_y();
  attributes.width = allocation.get_width();
  attributes.height = allocation.get_height();
  attributes.event_mask = gtk_widget_get_events(GTK_WIDGET(gobj())) | GDK_BUTTON_PRESS_MASK |
                          GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                          GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK;
  m_eventWindow = gdk_window_new(gtk_widget_get_parent_window(GTK_WIDGET(gobj())), &attributes,
                                 GDK_WA_X | GDK_WA_Y);
  gtk_widget_register_window(GTK_WIDGET(gobj()), m_eventWindow);
  updateCursor();
}

void GInteractive::on_unrealize() {
  if (m_eventWindow) {
    gtk_widget_unregister_window(GTK_WIDGET(gobj()), m_eventWindow);
    gdk_window_destroy(m_eventWindow);
    m_eventWindow = nullptr;
  }
  Gtk::Bin::on_unrealize();
}

void GInteractive::on_map() {
  // Shown before the children are mapped, so that the input windows of controls inside this
  // one (the buttons of a row) stay above it and get their own taps.
  if (m_eventWindow) gdk_window_show(m_eventWindow);
  Gtk::Bin::on_map();
}

void GInteractive::on_unmap() {
  if (m_eventWindow) gdk_window_hide(m_eventWindow);
  m_pointerInside = false;
  m_pointerDown = false;
  Gtk::Bin::on_unmap();
}

void GInteractive::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->size_allocate(allocation);
  }
  if (m_eventWindow) {
    gdk_window_move_resize(m_eventWindow, allocation.get_x(), allocation.get_y(),
                           allocation.get_width(), allocation.get_height());
  }
  // The focus ring is drawn outside the control.
  Gtk::Allocation clip(allocation.get_x() - kRingReach, allocation.get_y() - kRingReach,
                       allocation.get_width() + 2 * kRingReach,
                       allocation.get_height() + 2 * kRingReach);
  set_clip(clip);
}

bool GInteractive::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  auto style = get_style_context();
  style->render_background(context, 0, 0, width, height);
  style->render_frame(context, 0, 0, width, height);
  Gtk::Bin::on_draw(context);
  m_states.focused = acceptsActivation() && has_visible_focus();
  if (m_states.focused) style->render_focus(context, 0, 0, width, height);
  return true;
}

bool GInteractive::on_button_press_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  // A pointer click never shows the focus ring, even after keyboard navigation.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->set_focus_visible(false);
  if (acceptsActivation()) grab_focus();
  m_pointerDown = true;
  refresh();
  return true;
}

bool GInteractive::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  const bool tapped = m_pointerDown && m_pointerInside;
  m_pointerDown = false;
  refresh();
  if (tapped) activate();
  return true;
}

void GInteractive::cancelPress() {
  m_pointerDown = false;
  refresh();
}

bool GInteractive::on_enter_notify_event(GdkEventCrossing*) {
  m_pointerInside = true;
  refresh();
  return false;
}

bool GInteractive::on_leave_notify_event(GdkEventCrossing*) {
  m_pointerInside = false;
  refresh();
  return false;
}

bool GInteractive::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
  case GDK_KEY_Return:
  case GDK_KEY_KP_Enter:
  case GDK_KEY_ISO_Enter:
  case GDK_KEY_space:
  case GDK_KEY_KP_Space:
    activate();
    return true;
  default:
    return Gtk::Bin::on_key_press_event(event);
  }
}

bool GInteractive::on_focus_in_event(GdkEventFocus* event) {
  refresh();
  return Gtk::Bin::on_focus_in_event(event);
}

bool GInteractive::on_focus_out_event(GdkEventFocus* event) {
  refresh();
  return Gtk::Bin::on_focus_out_event(event);
}

} // namespace vesk::design
