/*
 * Asks yes/no questions in a modal dialog and posts floating messages. confirmAction keeps
 * completer, panel and layer in its coroutine frame, in that order, so the button and barrier
 * callbacks are gone before the answer they refer to. showGSnack does not wait: it hands a heap
 * record to an idle callback, which looks up the overlay host at that moment and passes the
 * message on.
 */
#include "app/design/overlays.h"

#include "app/core/async/completer.h"
#include "app/design/components/g_button.h"
#include "app/design/modal_layer.h"
#include "app/design/overlay_host.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>

namespace vesk::design {
namespace {

// The question, its message and the two buttons.
class ConfirmPanel : public Gtk::Box {
public:
  // The buttons capture the completer by reference, so it must outlive the panel. Confirm asks for
  // the focus unless the action is destructive.
  ConfirmPanel(const ConfirmOptions& options, Completer<bool>& answer)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), m_buttons(Gtk::ORIENTATION_HORIZONTAL, 8),
        m_title(options.title), m_message(options.message),
        m_cancel(GButtonOptions{.label = options.cancelLabel,
                                .action = [&answer] { answer.complete(false); },
                                .variant = GButtonVariant::ghost}),
        m_confirm(GButtonOptions{.label = options.confirmLabel,
                                 .action = [&answer] { answer.complete(true); },
                                 .variant = options.destructive ? GButtonVariant::danger
                                                                : GButtonVariant::primary,
                                 .autofocus = !options.destructive}) {
    get_style_context()->add_class("g-dialog");
    property_margin() = 16;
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
    pack_start(m_title, Gtk::PACK_SHRINK);
    pack_start(m_message, Gtk::PACK_SHRINK);
    pack_start(m_buttons, Gtk::PACK_SHRINK);
  }

private:
  Gtk::Box m_buttons;
  Gtk::Label m_title;
  Gtk::Label m_message;
  GButton m_cancel;
  GButton m_confirm;
};

} // namespace

Task<bool> confirmAction(Gtk::Widget& context, ConfirmOptions options) {
  OverlayHost* host = OverlayHost::of(context);
  // Without a host nothing can be asked, so the answer is no.
  if (!host) co_return false;
  Completer<bool> answer(false);
  ConfirmPanel panel(options, answer);
  ModalLayer layer(panel, [&answer] { answer.complete(false); }, true);
  layer.get_accessible()->set_role(Atk::ROLE_DIALOG);
  layer.get_accessible()->set_name(options.title);
  host->add_overlay(layer);
  // Confirm has no autofocus for a destructive action, so the layer takes the keyboard: Escape
  // works at once and Enter does not start out on the danger button.
  if (options.destructive) layer.grab_focus();
  co_return co_await answer.wait(); // the layer leaves the window with this frame
}

void showGSnack(Gtk::Widget& context, std::string message, GTone tone) {
  // Shown after the caller's present step, and only if context is still in a window by then.
  struct Pending {
    GtkWidget* context; // cleared by GObject if the widget goes
    std::string message;
    GTone tone;
  };
  // On the heap, because GObject keeps the address of its context field until the idle callback
  // runs.
  auto* pending = new Pending{GTK_WIDGET(context.gobj()), std::move(message), tone};
  g_object_add_weak_pointer(G_OBJECT(pending->context),
                            reinterpret_cast<gpointer*>(&pending->context));
  g_idle_add(
      [](gpointer data) -> gboolean {
        // Takes ownership back, so the record is freed whichever return is taken.
        std::unique_ptr<Pending> snack(static_cast<Pending*>(data));
        if (!snack->context) return G_SOURCE_REMOVE;
        // Unregistered before the record is freed; otherwise the widget's later end would write
        // null into released memory.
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
