/*
 * Shows the recordings in a sheet and lets the user play, export or delete them. Each new value of
 * the change counter starts a load, which shows a skeleton and then rows, an empty state or a
 * failure. The widgets on show are owned by m_parts, and each state clears it before adding its
 * own. Row and footer buttons start tasks in m_actions, apart from the loads in m_loads. A
 * deletion does not touch the rows itself: it raises the counter, and the list loads again.
 */
#include "app/features/recordings/recordings_sheet.h"

#include "app/core/failure.h"
#include "app/core/local_time_text.h"
#include "app/design/components/g_avatar.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_empty_state.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_list_row.h"
#include "app/design/components/g_skeleton.h"
#include "app/design/overlays.h"
#include "app/design/sheet.h"
#include "app/features/recordings/recording_player.h"

#include <gtkmm/label.h>

#include <cmath>
#include <cstdio>

namespace vesk {

using namespace design;

namespace {

constexpr int kSheetWidth = 720;
constexpr int kPlayerWidth = 960;

std::chrono::sys_seconds startOf(const RecordingInfo& info) {
  return std::chrono::sys_seconds(std::chrono::seconds(info.startedAt));
}

// The recording's own subtitle comes last and brings its separator with it, so an empty one leaves
// no separator at the end.
std::string subtitleOf(const RecordingInfo& info) {
  std::string text = localDateTime(startOf(info)) + "  ·  " + RecordingsList::sizeText(info.bytes);
  if (!info.subtitle.empty()) text += "  ·  " + info.subtitle;
  return text;
}

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

} // namespace

Task<void> showRecordings(Gtk::Widget& context, RecordingsContext recordings) {
  // The list gives the sheet no result, so the callback for one is ignored. The context is
  // captured by value, as the builder may run after this function has first been suspended.
  auto build = [recordings](std::function<void(bool)>) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<RecordingsList>(recordings);
  };
  co_await showGSheet<bool>(context, "Session recordings", std::move(build), kSheetWidth);
}

// From 1 MiB on, one decimal is shown: 1572864 bytes give "1.5 MB". Below that, kilobytes are
// rounded up so that a small file does not show as 0: 1 byte gives "1 KB" and 1500 bytes give "2
// KB".
std::string RecordingsList::sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  if (bytes >= kMiB) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / kMiB);
    return text;
  }
  return std::to_string((bytes + 1023) / 1024) + " KB";
}

// Replaces each run of other characters in the title with one "-", so that no slash or space
// reaches the file name: "top @ web" becomes "top-web". The bytes of a non-ASCII letter are such a
// run too. The local start time follows, to the minute.
std::string RecordingsList::exportName(const RecordingInfo& info) {
  std::string name;
  bool inRun = false;
  for (const char c : info.title) {
    if (isNameCharacter(c)) {
      name += c;
      inRun = false;
    } else if (!inRun) {
      name += '-';
      inRun = true;
    }
  }
  return name + "-" + localTimeText(startOf(info), "%Y%m%d-%H%M") + ".cast";
}

RecordingsList::RecordingsList(RecordingsContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), m_context(context) {
  m_changes = m_context.recordings.changes().subscribe([this](const int& count) {
    if (count == m_seen) return;
    // Set before the load starts, because load() compares its own count with this to tell whether
    // it is still the newest.
    m_seen = count;
    m_loads.spawn(load(count));
  });
}

void RecordingsList::clear() {
  for (auto& part : m_parts) {
    // Only direct children are taken out of the box. Avatars, buttons and rows sit inside other
    // parts and go when m_parts is cleared.
    if (part->get_parent() == this) remove(*part);
  }
  m_parts.clear();
}

Task<void> RecordingsList::load(int count) {
  showLoading();
  std::vector<RecordingInfo> found;
  std::string failed;
  try {
    found = co_await m_context.recordings.list();
  } catch (const std::exception& failure) {
    // Kept as text until the check below, so that the failure of an outdated load is not shown
    // either.
    failed = userMessage(failure);
  }
  // Loads can overlap: if the counter goes from 3 to 4 while load(3) waits, load(3) finds 4 here
  // and leaves the screen to load(4).
  if (count != m_seen) co_return; // a newer load shows instead
  if (!failed.empty()) {
    showFailure(failed);
  } else {
    found.empty() ? showEmpty() : showRows(found);
  }
}

void RecordingsList::showLoading() {
  clear();
  auto& skeleton = *m_parts.emplace_back(std::make_unique<GSkeletonList>(3));
  pack_start(skeleton, Gtk::PACK_SHRINK);
  skeleton.show_all();
}

void RecordingsList::showFailure(const std::string& message) {
  clear();
  auto& banner = *m_parts.emplace_back(std::make_unique<GBanner>(GBannerOptions{
      .message = message, .tone = GTone::danger, .title = "Recordings could not be listed"}));
  pack_start(banner, Gtk::PACK_SHRINK);
  banner.show();
}

void RecordingsList::showEmpty() {
  clear();
  auto& empty = *m_parts.emplace_back(std::make_unique<GEmptyState>(GEmptyStateOptions{
      .title = "No recordings yet",
      .body = "Turn on \"Record sessions\" in the terminal settings, and every terminal opened "
              "on this device is recorded, encrypted.",
      .icon = "media-record-symbolic"}));
  pack_start(empty, Gtk::PACK_SHRINK);
  empty.show_all();
}

// Builds each row from the inside out, since the row takes pointers to its avatar and its box of
// buttons. Each of these widgets must end up in m_parts, which keeps it alive for as long as the
// rows are shown.
void RecordingsList::showRows(const std::vector<RecordingInfo>& recordings) {
  clear();
  auto list = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list->get_style_context()->add_class("vesk-bordered-list");
  for (const RecordingInfo& info : recordings) {
    // The reference is to the widget on the heap, not to its slot in m_parts, so it stays valid
    // when later additions make the vector move its elements.
    auto& avatar =
        *m_parts.emplace_back(std::make_unique<GAvatar>("media-playback-start-symbolic", 32));
    auto actions = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    // The action copies info because the vector of recordings belongs to load() and is gone by the
    // time the button is pressed.
    auto& exportButton = *m_parts.emplace_back(std::make_unique<GIconButton>(GIconButtonOptions{
        .icon = "document-save-symbolic", .label = "Export " + info.title, .action = [this, info] {
          m_actions.spawn(exportOne(info));
        }}));
    auto& deleteButton = *m_parts.emplace_back(std::make_unique<GIconButton>(GIconButtonOptions{
        .icon = "user-trash-symbolic", .label = "Delete " + info.title, .action = [this, info] {
          // The task belongs to the list and has its own copy of info, so it goes on when a reload
          // destroys this button and its action.
          m_actions.spawn(deleteOne(info));
        }}));
    actions->pack_start(exportButton, Gtk::PACK_SHRINK);
    actions->pack_start(deleteButton, Gtk::PACK_SHRINK);
    auto& row = *m_parts.emplace_back(std::make_unique<GListRow>(
        GListRowOptions{.leading = &avatar,
                        .title = info.title,
                        .subtitle = subtitleOf(info),
                        .trailing = actions.get(),
                        .action = [this, info] { m_actions.spawn(play(info)); }}));
    // Moving the owner does not move the box, so the pointer given to the row above stays valid.
    m_parts.push_back(std::move(actions));
    list->pack_start(row, Gtk::PACK_SHRINK);
  }
  pack_start(*list, Gtk::PACK_SHRINK);
  list->show_all();
  // The box is handed over last, as it is still needed for packing and showing. From here on
  // clear() finds it as a direct child.
  m_parts.push_back(std::move(list));

  auto footer = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const std::size_t count = recordings.size();
  // A count of 1 gives "1 recording" and 2 gives "2 recordings". Zero does not come here from
  // load(), which shows the empty state instead.
  auto& total = *m_parts.emplace_back(
      std::make_unique<Gtk::Label>(std::to_string(count) + " recording" + (count == 1 ? "" : "s")));
  total.get_style_context()->add_class("vesk-muted");
  auto& deleteAll = *m_parts.emplace_back(
      std::make_unique<GButton>(GButtonOptions{.label = "Delete all",
                                               .action = [this] { m_actions.spawn(deleteEvery()); },
                                               .variant = GButtonVariant::ghost}));
  footer->pack_start(total, Gtk::PACK_SHRINK);
  footer->pack_end(deleteAll, Gtk::PACK_SHRINK);
  pack_start(*footer, Gtk::PACK_SHRINK);
  footer->show_all();
  m_parts.push_back(std::move(footer));
}

Task<void> RecordingsList::play(RecordingInfo info) {
  // Copied before info moves into the builder below, because the sheet needs the title as well.
  const std::string title = info.title;
  RecordingsContext context = m_context;
  auto build = [context, info = std::move(info)](std::function<void(bool)>) {
    // Preferences and brightness are read when the player is built, so it opens with the values of
    // that moment.
    return std::unique_ptr<Gtk::Widget>(std::make_unique<RecordingPlayer>(
        context.recordings, info, context.prefs.current(), context.brightness()));
  };
  co_await showGSheet<bool>(*this, title, std::move(build), kPlayerWidth);
}

// Asks for consent first and for a place second. Saying no, having no file chooser or choosing no
// place each end the task without a message. Only the export itself reports success or failure.
Task<void> RecordingsList::exportOne(RecordingInfo info) {
  ConfirmOptions question{.title = "Export this recording unencrypted?",
                          .message = "The exported file is plain asciicast, readable by anyone "
                                     "who gets it, and may show anything that appeared on screen.",
                          .confirmLabel = "Export"};
  const bool confirmed = co_await confirmAction(*this, std::move(question));
  FileChooser* chooser = m_context.platform.fileChooser();
  if (!confirmed || !chooser) co_return;
  // Title and file name are taken from info here, before it is moved into the export.
  SaveFileOptions options{.title = "Export " + info.title, .suggestedName = exportName(info)};
  const std::optional<std::string> chosen =
      co_await chooser->chooseSaveLocation(std::move(options));
  if (!chosen) co_return;
  try {
    co_await m_context.recordings.exportCast(std::move(info), *chosen);
    showGSnack(*this, "Recording exported", GTone::success);
  } catch (const std::exception& failure) {
    showGSnack(*this, userMessage(failure), GTone::danger);
  }
}

Task<void> RecordingsList::deleteOne(RecordingInfo info) {
  ConfirmOptions question{.title = "Delete this recording?",
                          .message = "It is removed from this device and cannot be recovered.",
                          .confirmLabel = "Delete",
                          .destructive = true};
  const bool confirmed = co_await confirmAction(*this, std::move(question));
  if (!confirmed) co_return;
  try {
    // Success shows no message: the deletion raises the change counter, and the reload takes the
    // row away.
    co_await m_context.recordings.deleteRecording(std::move(info));
  } catch (const std::exception& failure) {
    showGSnack(*this, userMessage(failure), GTone::danger);
  }
}

// Deletes by what is in the folder, not by the rows on show, so recordings that the list left out
// because their header did not open go too.
Task<void> RecordingsList::deleteEvery() {
  ConfirmOptions question{.title = "Delete every recording?",
                          .message =
                              "All recordings on this device are removed and cannot be recovered.",
                          .confirmLabel = "Delete all",
                          .destructive = true};
  const bool confirmed = co_await confirmAction(*this, std::move(question));
  if (!confirmed) co_return;
  try {
    co_await m_context.recordings.deleteAll();
  } catch (const std::exception& failure) {
    // Some files may be gone even so. The counter has gone up by then if the failure came from
    // deleting a file, so the list loads again and shows what is left.
    showGSnack(*this, userMessage(failure), GTone::danger);
  }
}

} // namespace vesk
