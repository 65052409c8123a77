#include "app/design/overlays.h"

#include "app/core/async/completer.h"
#include "app/design/components/g_button.h"
#include "app/design/overlay_host.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <memory>

namespace vesk::design {
namespace {

// A modal layer: a dimming barrier over the whole window with a dialog in the middle.
class ConfirmLayer : public Gtk::EventBox {
public:
  ConfirmLayer(const ConfirmOptions& options, Completer<bool>& answer)
      : m_answer(answer), m_dialog(Gtk::ORIENTATION_VERTICAL, 12),
        m_buttons(Gtk::ORIENTATION_HORIZONTAL, 8), m_title(options.title),
        m_message(options.message),
        m_cancel(GButtonOptions{.label = options.cancelLabel,
                                .action = [this] { m_answer.complete(false); },
                                .variant = GButtonVariant::ghost}),
        m_confirm(GButtonOptions{.label = options.confirmLabel,
                                 .action = [this] { m_answer.complete(true); },
                                 .variant = options.destructive ? GButtonVariant::danger
                                                                : GButtonVariant::primary,
                                 .autofocus = !options.destructive}) {
    get_style_context()->add_class("g-barrier");
    set_can_focus(true);
    m_dialog.get_style_context()->add_class("g-dialog");
    m_dialog.set_halign(Gtk::ALIGN_CENTER);
    m_dialog.set_valign(Gtk::ALIGN_CENTER);
    m_dialog.property_margin() = 16;
    m_title.set_xalign(0.0);
    m_title.get_style_context()->add_class("g-dialog-title");
    m_title.get_accessible()->set_role(Atk::ROLE_HEADING);
    m_message.set_xalign(0.0);
    m_message.set_line_wrap(true);
    m_message.set_max_width_chars(48); // about 420 pixels of body text
    m_message.get_style_context()->add_class("g-dialog-message");
    m_buttons.set_halign(Gtk::ALIGN_END);
    m_buttons.pack_start(m_cancel, Gtk::PACK_SHRINK);
    m_buttons.pack_start(m_confirm, Gtk::PACK_SHRINK);
    m_dialog.pack_start(m_title, Gtk::PACK_SHRINK);
    m_dialog.pack_start(m_message, Gtk::PACK_SHRINK);
    m_dialog.pack_start(m_buttons, Gtk::PACK_SHRINK);
    // The dialog's own box swallows taps, so only the barrier around it closes it.
    m_dialogEvents.add(m_dialog);
    m_dialogEvents.set_halign(Gtk::ALIGN_CENTER);
    m_dialogEvents.set_valign(Gtk::ALIGN_CENTER);
    m_dialogEvents.signal_button_press_event().connect([](GdkEventButton*) { return true; });
    add(m_dialogEvents);
    get_accessible()->set_role(Atk::ROLE_DIALOG);
    get_accessible()->set_name(options.title);
    show_all();
  }

protected:
  bool on_button_press_event(GdkEventButton*) override {
    m_answer.complete(false);
    return true;
  }
  bool on_key_press_event(GdkEventKey* event) override {
    if (event->keyval == GDK_KEY_Escape) {
      m_answer.complete(false);
      return true;
    }
    return Gtk::EventBox::on_key_press_event(event);
  }

private:
  Completer<bool>& m_answer;
  Gtk::EventBox m_dialogEvents;
  Gtk::Box m_dialog;
  Gtk::Box m_buttons;
  Gtk::Label m_title;
  Gtk::Label m_message;
  GButton m_cancel;
  GButton m_confirm;
};

} // namespace

Task<bool> confirmAction(Gtk::Widget& context, ConfirmOptions options) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) co_return false;
  Completer<bool> answer(false);
  auto layer = std::make_unique<ConfirmLayer>(options, answer);
  host->add_overlay(*layer);
  if (options.destructive) layer->grab_focus();
  co_return co_await answer.wait(); // the layer leaves the window with this frame
}

void showGSnack(Gtk::Widget& context, std::string message, GTone tone) {
  // Shown after the caller's present step, and only if context is still in a window by then.
  struct Pending {
    GtkWidget* context; // cleared by GObject if the widget goes
    std::string message;
    GTone tone;
  };
  auto* pending = new Pending{GTK_WIDGET(context.gobj()), std::move(message), tone};
  g_object_add_weak_pointer(G_OBJECT(pending->context),
                            reinterpret_cast<gpointer*>(&pending->context));
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<Pending> snack(static_cast<Pending*>(data));
        if (!snack->context) return G_SOURCE_REMOVE;
        g_object_remove_weak_pointer(G_OBJECT(snack->context),
                                     reinterpret_cast<gpointer*>(&snack->context));
        if (OverlayHost* host = OverlayHost::of(*Glib::wrap(snack->context))) {
          host->showSnack(snack->message, snack->tone);
        }
        return G_SOURCE_REMOVE;
      },
      pending);
}

} // namespace vesk::design
