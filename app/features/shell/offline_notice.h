#pragma once

#include "app/design/components/g_icon_button.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <functional>

namespace vesk {

// Says that the sync servers are not answering and that this device keeps the changes; it grows
// in from the bottom when shown and shrinks away when hidden (200 ms). Its close button calls
// dismiss.
class OfflineNotice : public Gtk::Revealer {
public:
  explicit OfflineNotice(std::function<void()> dismiss);

  void present(bool shown, int pendingCount);

private:
  Gtk::Box m_box{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image m_icon;
  Gtk::Box m_texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label m_title;
  Gtk::Label m_body;
  design::GIconButton m_dismiss;
};

// The notice's line under its title, for the changes this device holds back.
std::string offlineNoticeBody(int pendingCount);

} // namespace vesk
