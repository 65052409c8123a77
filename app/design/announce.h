#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace vesk::design {

// Has assistive technology speak text now, on behalf of widget (a live region's new reading).
// Through ATK's announcement, which screen readers speak at once; where the toolkit is too old
// for it, the widget's visible data is marked changed instead.
void announce(Gtk::Widget& widget, const std::string& text);

} // namespace vesk::design
