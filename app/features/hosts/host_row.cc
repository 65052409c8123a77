/*
 * Builds the row's widgets and callbacks once, then refills them for each host it is given.
 * showHost keeps a copy of the host in m_host, and every callback reads m_host when it fires, so a
 * reused row acts on the host it shows at that moment. Mouse events go to the context-menu press
 * first and reach the ordinary tap handling only when it does not take them.
 */
#include "app/features/hosts/host_row.h"

#include "app/design/menu.h"
#include "app/features/hosts/host_row_texts.h"

namespace vesk {

// m_actions is declared first and so is filled before the other members. m_mark likewise exists
// before m_avatar takes it.
HostRow::HostRow(HostRowActions actions)
    : m_actions(std::move(actions)),
      m_menuPress(*this,
                  [this](std::pair<int, int> at) { m_actions.menu(VaultItem(m_host), at, true); }),
      m_avatar(m_mark, 32), m_files({.icon = "folder-symbolic"}),
      m_connect({.icon = "utilities-terminal-symbolic"}),
      m_overflow({.icon = "view-more-symbolic"}) {
  get_style_context()->add_class("g-row");
  get_style_context()->add_class("g-list-row");
  for (Gtk::Label& tag : m_tag) {
    tag.get_style_context()->add_class("vesk-host-tag");
    m_tags.pack_start(tag, Gtk::PACK_SHRINK);
  }
  m_tags.set_margin_end(8);
  m_tags.set_valign(Gtk::ALIGN_CENTER);
  m_trailing.pack_start(m_tags, Gtk::PACK_SHRINK);
  m_trailing.pack_start(m_files, Gtk::PACK_SHRINK);
  m_trailing.pack_start(m_connect, Gtk::PACK_SHRINK);
  m_trailing.pack_start(m_overflow, Gtk::PACK_SHRINK);
  m_trailing.set_valign(Gtk::ALIGN_CENTER);
  m_row.set_margin_start(12);
  m_row.set_margin_end(4);
  m_row.pack_start(m_avatar, Gtk::PACK_SHRINK);
  m_row.pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  m_row.pack_start(m_trailing, Gtk::PACK_SHRINK);
  // Shows everything once; showHost then hides the tags and buttons that a host does not need.
  m_row.show_all();
  add(m_row);
  // A copy goes out: the row may show another host before the receiver is done with it.
  m_files.tile().setAction([this] { m_actions.browseFiles(VaultItem(m_host)); });
  m_connect.tile().setAction([this] { m_actions.connect(VaultItem(m_host)); });
  m_overflow.tile().setAction(
      [this] { m_actions.menu(VaultItem(m_host), design::menuAnchorOf(m_overflow), false); });
  // Where connecting is not offered a tap edits, so the row and its buttons stay usable.
  const auto& tap = m_actions.connect ? m_actions.connect : m_actions.edit;
  // tap refers to a member of this row's m_actions, so the reference lasts as long as the row.
  // With neither operation given, the row gets an empty action.
  setAction(tap ? std::function<void()>([this, &tap] { tap(VaultItem(m_host)); })
                : std::function<void()>());
}

void HostRow::showHost(const VaultItem& host, bool wide) {
  m_host = host;
  // Throws std::bad_variant_access for an item that is not a host, so callers pass hosts only.
  const HostPayload& payload = std::get<HostPayload>(host.payload);
  const HostRowTexts texts = hostRowTexts(payload);
  m_mark.show(payload.osId, texts.fallbackIcon);
  m_texts.setTitle(texts.title);
  m_texts.setSubtitle(texts.subtitle);
  setSemanticLabel(texts.semanticLabel);
  for (std::size_t i = 0; i < 2; ++i) {
    // On a wide window a host with one tag fills the first label and hides the second; with three
    // tags the third is left out. Clearing the text keeps nothing of the previous host.
    const bool shown = wide && i < payload.tags.size();
    m_tag[i].set_text(shown ? payload.tags[i] : "");
    m_tag[i].set_visible(shown);
  }
  m_files.set_visible(wide && texts.offersFiles && m_actions.browseFiles);
  m_files.tile().setSemanticLabel("Browse files on " + payload.name);
  m_files.tile().setTooltip("Browse files on " + payload.name);
  m_connect.set_visible(static_cast<bool>(m_actions.connect));
  m_connect.tile().setSemanticLabel("Connect to " + payload.name);
  m_connect.tile().setTooltip("Connect to " + payload.name);
  m_overflow.tile().setSemanticLabel("More actions for " + payload.name);
  m_overflow.tile().setTooltip("More actions for " + payload.name);
}

bool HostRow::on_button_press_event(GdkEventButton* event) {
  // A press taken here stops, so opening the menu does not also start a tap.
  if (m_menuPress.press(event)) return true;
  return design::GInteractive::on_button_press_event(event);
}

bool HostRow::on_button_release_event(GdkEventButton* event) {
  if (m_menuPress.release(event)) return true;
  return design::GInteractive::on_button_release_event(event);
}

bool HostRow::on_leave_notify_event(GdkEventCrossing* event) {
  // Unlike a press or release, leaving is passed to both, since each may have a press under way to
  // end.
  m_menuPress.leave();
  return design::GInteractive::on_leave_notify_event(event);
}

} // namespace vesk
