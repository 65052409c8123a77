/*
 * Fills one reusable list row from a known host item. The constructor lays out the widgets and
 * sets the actions once; showKnownHost then swaps in an item as often as needed. The actions read
 * m_item when they run, so they act on the item shown at that moment.
 */
#include "app/features/trust/known_host_row.h"

#include "app/core/local_time_text.h"

#include <chrono>

namespace vesk {

KnownHostRow::KnownHostRow(KnownHostRowActions actions)
    : m_actions(std::move(actions)), m_avatar("security-high-symbolic", 32),
      m_stop({.icon = "user-trash-symbolic", .iconSize = 18}) {
  get_style_context()->add_class("g-row");
  get_style_context()->add_class("g-list-row");
  m_seen.get_style_context()->add_class("vesk-caption");
  m_seen.get_style_context()->add_class("vesk-muted");
  m_seen.set_margin_end(4);
  m_row.set_margin_start(12);
  m_row.set_margin_end(4);
  m_row.pack_start(m_avatar, Gtk::PACK_SHRINK);
  m_row.pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  m_row.pack_start(m_seen, Gtk::PACK_SHRINK);
  m_row.pack_start(m_stop, Gtk::PACK_SHRINK);
  m_row.show_all();
  // Set after m_row.show_all, so that a later show_all from outside can't bring back a date that
  // showKnownHost has hidden.
  m_seen.set_no_show_all(true);
  add(m_row);
  // A copy goes out: the row may show another item before the receiver is done with it.
  m_stop.tile().setAction([this] { m_actions.stopTrusting(VaultItem(m_item)); });
  setAction([this] { m_actions.open(VaultItem(m_item)); });
}

// Rounds down to whole seconds before taking the date: 1999 ms becomes 1 s.
std::string KnownHostRow::seenText(std::int64_t millisecondsSinceEpoch) {
  const auto moment =
      std::chrono::floor<std::chrono::seconds>(std::chrono::sys_time<std::chrono::milliseconds>(
          std::chrono::milliseconds(millisecondsSinceEpoch)));
  return localDate(moment);
}

void KnownHostRow::showKnownHost(const VaultItem& item, bool wide) {
  // Every field is set anew, even to an empty text, or the previous item's would remain.
  m_item = item;
  const auto& known = std::get<KnownHostPayload>(item.payload);
  const std::string name = known.displayName();
  m_texts.setTitle(name);
  m_texts.setSubtitle(known.keyType + "  ·  " + known.fingerprint);
  setSemanticLabel(name);
  m_seen.set_text(known.firstSeenAt ? seenText(*known.firstSeenAt) : "");
  m_seen.set_visible(wide && known.firstSeenAt);
  m_stop.tile().setSemanticLabel("Stop trusting " + name);
  m_stop.tile().setTooltip("Stop trusting " + name);
}

} // namespace vesk
