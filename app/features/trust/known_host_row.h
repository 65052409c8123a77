#pragma once

#include "app/design/components/g_avatar.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_interactive.h"
#include "app/design/components/row_texts.h"
#include "app/models/vault_item.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>

namespace vesk {

struct KnownHostRowActions {
  std::function<void(const VaultItem&)> open;         // the detail sheet
  std::function<void(const VaultItem&)> stopTrusting; // asks, then removes the pin
};

// One pinned host key of a list, made once and shown for one item after another as the list
// scrolls: a shield, the host's name, the key type and fingerprint, on wide windows the day
// it was first seen, and the button that stops trusting it. Tapping the row opens its details.
class KnownHostRow : public design::GInteractive {
public:
  static constexpr int kHeight = 60;

  explicit KnownHostRow(KnownHostRowActions actions);

  void showKnownHost(const VaultItem& item, bool wide);

  // The day as a row shows it: year, abbreviated month and day in the locale's form.
  static std::string seenText(std::int64_t millisecondsSinceEpoch);

private:
  KnownHostRowActions m_actions;
  VaultItem m_item;
  Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 12};
  design::GAvatar m_avatar;
  design::RowTexts m_texts;
  Gtk::Label m_seen;
  design::GIconButton m_stop;
};

} // namespace vesk
