#pragma once

#include "app/core/async/task.h"
#include "app/design/components/g_tone.h"

#include <gtkmm/widget.h>

#include <string>

namespace vesk::design {

struct ConfirmOptions {
  std::string title;
  std::string message;
  std::string confirmLabel;
  std::string cancelLabel = "Cancel";
  bool destructive = false;
};

// Asks a yes/no question in a modal dialog over the window. True only when the confirm button
// was pressed; Cancel, a tap on the barrier, Escape, or the window going away give false.
Task<bool> confirmAction(Gtk::Widget& context, ConfirmOptions options);

// Shows a floating message, replacing any that is on screen. It is shown once the caller's
// present step has finished, and not at all if context has left the window by then.
void showGSnack(Gtk::Widget& context, std::string message, GTone tone = GTone::info);

} // namespace vesk::design
