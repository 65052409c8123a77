#include "app/design/announce.h"

#include <atk/atk.h>

namespace vesk::design {

void announce(Gtk::Widget& widget, const std::string& text) {
  AtkObject* accessible = gtk_widget_get_accessible(widget.gobj());
  if (g_signal_lookup("announcement", G_OBJECT_TYPE(accessible)) != 0) {
    g_signal_emit_by_name(accessible, "announcement", text.c_str());
  } else {
    g_signal_emit_by_name(accessible, "visible-data-changed");
  }
}

} // namespace vesk::design
