#pragma once

#include "app/design/components/g_avatar.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_interactive.h"
#include "app/design/components/g_os_mark.h"
#include "app/design/components/row_texts.h"
#include "app/design/context_press.h"
#include "app/models/vault_item.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace vesk {

// What can be done with a host from its row; an absent operation is not offered.
struct HostRowActions {
  std::function<void(const VaultItem&)> connect;
  std::function<void(const VaultItem&)> browseFiles;
  std::function<void(const VaultItem&)> edit;
  // Opens a menu for the host at a window position: the context menu (a secondary click on the
  // row) or the overflow button's.
  std::function<void(const VaultItem&, std::pair<int, int> at, bool context)> menu;
};

// One host of the list, made once and shown for one host after another as the list scrolls:
// its icon, name and target, on wide windows its first two tags and a files button, then
// "Connect" and the overflow button. Tapping the row connects (edits, where connecting is not
// offered); a secondary click or a long press opens the context menu.
class HostRow : public design::GInteractive {
public:
  static constexpr int kHeight = 68;

  explicit HostRow(HostRowActions actions);

  void showHost(const VaultItem& host, bool wide);

protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

private:
  HostRowActions m_actions;
  design::ContextPress m_menuPress;
  VaultItem m_host;
  Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 12};
  design::GOsMark m_mark; // the system found on the host, else its kind
  design::GAvatar m_avatar;
  design::RowTexts m_texts;
  Gtk::Box m_trailing{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box m_tags{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label m_tag[2];
  design::GIconButton m_files;
  design::GIconButton m_connect;
  design::GIconButton m_overflow;
};

} // namespace vesk
