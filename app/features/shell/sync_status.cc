/*
 * Turns the vault's state into one status line and keeps that line current. Each state the
 * subscription delivers goes through syncLineOf, which picks the kind, title and detail, and
 * render puts them into the widgets. A tap takes the other path: syncNow waits for the vault to
 * sync, then raises the offline notice if the vault is offline. Both paths meet in setNotice,
 * which changes m_noticeShown and the timer together, so the flag and the running time stay in
 * step.
 */
#include "app/features/shell/sync_status.h"

#include "app/design/announce.h"

#include <cstdio>
#include <ctime>

namespace vesk {
namespace {

// The short hour-and-minute form of the application's locale (English, United States), whatever
// the process's locale: 3:04 PM.
std::string shortTime(SystemTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_hour runs from 0 to 23. Both 0 and 12 read as 12, and 15 leaves 3, so 15:04 becomes "3:04
  // PM" and 0:05 becomes "12:05 AM".
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d %s", hour, local.tm_min,
                local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

std::string waitingText(int pending) {
  return std::to_string(pending) + " change" + (pending == 1 ? "" : "s") + " waiting";
}

// render does not ask for the syncing icon, because the spinner takes its place then.
const char* iconOf(SyncLine::Kind kind) {
  switch (kind) {
  case SyncLine::Kind::offline:
    return "network-offline-symbolic";
  case SyncLine::Kind::paused:
    return "emblem-important-symbolic";
  case SyncLine::Kind::synced:
  case SyncLine::Kind::syncing:
    break;
  }
  return "emblem-ok-symbolic";
}

} // namespace

// The first match wins: a running sync hides being offline, and being offline hides a sync
// message. Offline with 3 changes pending gives "3 changes waiting". A synced line has no detail
// until lastSyncAt is set.
SyncLine syncLineOf(const VaultState& state) {
  if (state.syncing) return {SyncLine::Kind::syncing, "Syncing", std::nullopt};
  if (state.offline) {
    const int pending = state.pendingCount();
    return {SyncLine::Kind::offline, "Offline",
            pending == 0 ? "Vault available on this device" : waitingText(pending)};
  }
  if (state.syncMessage) return {SyncLine::Kind::paused, "Sync paused", *state.syncMessage};
  std::optional<std::string> when;
  if (state.lastSyncAt) when = shortTime(*state.lastSyncAt);
  return {SyncLine::Kind::synced, "Synced", when};
}

SyncStatus::SyncStatus(VaultRepository& vault, std::chrono::milliseconds noticeTime)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      m_vault(vault),
      m_noticeTime(noticeTime),
      m_notice([this] { setNotice(false); }) {
  m_line.get_style_context()->add_class("vesk-sync-line");
  m_line.set_size_request(-1, 44);
  m_line.setTooltip("Sync now");
  m_line.setAction([this] { m_work.spawn(syncNow()); });
  m_icon.set_pixel_size(16);
  m_spinner.get_style_context()->add_class("vesk-sync-spinner");
  // The show_all below passes over the spinner and the detail, which leaves their visibility to
  // render.
  m_spinner.set_no_show_all(true);
  m_title.set_xalign(0);
  m_title.get_style_context()->add_class("vesk-sync-title");
  m_detail.set_xalign(0);
  m_detail.set_ellipsize(Pango::ELLIPSIZE_END);
  m_detail.get_style_context()->add_class("vesk-sync-detail");
  m_detail.set_no_show_all(true);
  m_texts.set_valign(Gtk::ALIGN_CENTER);
  m_texts.pack_start(m_title, Gtk::PACK_SHRINK);
  m_texts.pack_start(m_detail, Gtk::PACK_SHRINK);
  m_row.set_margin_start(12);
  m_row.set_margin_end(12);
  m_row.pack_start(m_icon, Gtk::PACK_SHRINK);
  m_row.pack_start(m_spinner, Gtk::PACK_SHRINK);
  m_row.pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  m_line.add(m_row);
  pack_start(m_notice, Gtk::PACK_SHRINK);
  pack_start(m_line, Gtk::PACK_SHRINK);
  show_all();
  // Subscribed last, so that render finds the widgets already packed.
  m_state = m_vault.state().subscribe([this](const VaultState& state) { render(state); });
}

void SyncStatus::on_unmap() {
  // Off screen the notice has no time running out: it goes with the line.
  if (m_noticeShown) setNotice(false);
  Gtk::Box::on_unmap();
}

void SyncStatus::render(const VaultState& state) {
  const SyncLine line = syncLineOf(state);
  // In the order of SyncLine::Kind, whose value is the index: paused is 2 and picks "paused". A
  // new kind needs its place here too.
  const char* kinds[] = {"syncing", "offline", "paused", "synced"};
  for (const char* kind : kinds) m_line.get_style_context()->remove_class(kind);
  m_line.get_style_context()->add_class(kinds[static_cast<int>(line.kind)]);
  const bool syncing = line.kind == SyncLine::Kind::syncing;
  m_spinner.set_visible(syncing);
  m_icon.set_visible(!syncing);
  if (!syncing) m_icon.set_from_icon_name(iconOf(line.kind), Gtk::ICON_SIZE_BUTTON);
  m_title.set_text(line.title);
  m_detail.set_text(line.detail.value_or(""));
  m_detail.set_visible(line.detail.has_value());
  m_line.setEnabledFlag(!syncing);
  const std::string reading = line.detail ? line.title + ". " + *line.detail : line.title;
  m_line.setSemanticLabel(reading);
  // Announced only when the words change while the line is on screen. m_reading follows in either
  // case, so a change made off screen is not read out later.
  if (reading != m_reading && get_mapped()) design::announce(m_line, reading);
  m_reading = reading;
  // The servers answer again: the notice has nothing left to say.
  if (m_noticeShown && !state.offline && !state.syncing) setNotice(false);
  m_notice.present(m_noticeShown, state.pendingCount());
}

void SyncStatus::setNotice(bool shown) {
  m_noticeShown = shown;
  // Lets go of a timer still running, so a second Sync now gets the full noticeTime and not what
  // was left of the first.
  m_hideNotice = {};
  if (shown) {
    m_hideNotice = SourceHandle::timeout(m_noticeTime, [this] {
      setNotice(false);
      return false;
    });
  }
  m_notice.present(shown, m_vault.state().value().pendingCount());
}

Task<void> SyncStatus::syncNow() {
  co_await m_vault.sync();
  // The line may have left the screen during the wait. on_unmap has then already run and would not
  // take down a notice raised now.
  if (get_mapped()) setNotice(m_vault.state().value().offline);
}

} // namespace vesk
