#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>

#include <string>

namespace vesk::design {

// A square well holding an icon (at half its size) or a view of the caller's.
class GAvatar : public Gtk::Box {
public:
  GAvatar(const std::string& icon, int size);
  GAvatar(Gtk::Widget& view, int size);

private:
  Gtk::Image m_icon;
};

} // namespace vesk::design
