/*
 * Runs the file transfers between this device and a host, and arranges a pane for each side.
 * Drops, the upload buttons and "Save or share" all end in transfer, which drives the progress
 * line, reports the outcome and reloads the receiving pane. Those jobs are spawned into m_work,
 * and several may run at once while sharing one progress line. The layout follows the window's
 * width: setLayout switches what is visible, and PanesRow divides the width among what is left.
 */
#include "app/features/files/sftp_view.h"

#include "app/core/failure.h"
#include "app/design/overlays.h"
#include "app/design/theme.h"
#include "app/features/files/file_listing.h"
#include "app/features/files/file_transfer.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace vesk {
namespace {

constexpr int kMargin = 16;

// Where "Save or share" starts: the desktop's downloads folder, else the home folder.
std::string downloadsFolder() {
  // GLib gives null when no downloads folder is configured. It owns both strings; returning
  // std::string copies them.
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return downloads ? downloads : g_get_home_dir();
}

// Lets transfer, which answers with a bool, be spawned where nothing waits for the answer.
Task<void> ignoringAnswer(Task<bool> task) { co_await std::move(task); }

} // namespace

SftpView::SftpView(std::shared_ptr<SftpClient> client, std::string title,
                   PlatformRegistry& platform)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_platform(platform),
      m_host(std::move(client), std::move(title)),
      m_localPane(m_local, false, dropsInto(m_local), platform.fileDrop()),
      m_bar([this] { m_work.spawn(pickUpload()); }),
      m_hostPane(m_host, true, dropsInto(m_host), platform.fileDrop()),
      m_upload({.label = "Upload a file",
                .action = [this] { m_work.spawn(pickUpload()); },
                .leadingIcon = "send-to-symbolic",
                .expand = true}) {
  get_style_context()->add_class("vesk-sftp-view");
  m_progressSlot.set_margin_start(kMargin);
  m_progressSlot.set_margin_end(kMargin);
  // PanesRow tells the panes from the bar by this flag.
  m_localPane.set_hexpand(true);
  m_hostPane.set_hexpand(true);
  m_panes.pack_start(m_localPane, Gtk::PACK_EXPAND_WIDGET);
  m_panes.pack_start(m_bar, Gtk::PACK_SHRINK);
  m_panes.pack_start(m_hostPane, Gtk::PACK_EXPAND_WIDGET);
  m_upload.property_margin() = kMargin;
  pack_start(m_progressSlot, Gtk::PACK_SHRINK);
  pack_start(m_panes, Gtk::PACK_EXPAND_WIDGET);
  pack_start(m_upload, Gtk::PACK_SHRINK);
  show_all();
  // Set after the show_all above, so the button's own parts are shown, while a later show_all from
  // outside cannot bring it up in the wide layout.
  m_upload.set_no_show_all(true);
  // Called directly, because on_size_allocate calls it only when the layout changes.
  setLayout(false);
}

FilePaneActions SftpView::dropsInto(FileSource& target) {
  // A pane takes rows from the opposite source only. The cast gives both branches of the
  // conditional one pointer type.
  return {.rowsFrom = &target == &m_local ? static_cast<FileSource*>(&m_host) : &m_local,
          .entryDropped =
              [this, &target](FileDrag drag, std::string folder) {
                // Copied out first, because the drag is moved away in the same call that passes
                // the name.
                std::string name = drag.entry.name;
                m_work.spawn(ignoringAnswer(
                    transfer(std::move(drag), target, std::move(folder), std::move(name))));
              },
          .pathsDropped =
              [this, &target](std::vector<std::string> paths, std::string folder) {
                m_work.spawn(copyLocalPaths(std::move(paths), target, std::move(folder)));
              }};
}

void SftpView::on_size_allocate(Gtk::Allocation& allocation) {
  // The window's width decides, not this view's own. The switch comes before the base class
  // allocates, so the space is shared among the children that will be visible.
  const bool compact = design::isCompact(get_toplevel()->get_allocated_width());
  if (compact != m_compact) setLayout(compact);
  Gtk::Box::on_size_allocate(allocation);
}

// Wide: both panes and the bar, files dragged between the panes. Compact: the host's pane, its
// files saved through "Save or share", and "Upload a file" under it.
void SftpView::setLayout(bool compact) {
  m_compact = compact;
  m_localPane.set_visible(!compact);
  m_bar.set_visible(!compact);
  m_upload.set_visible(compact);
  m_localPane.setDraggable(!compact);
  m_hostPane.setDraggable(!compact);
  if (compact) {
    m_hostPane.setSaveAction([this](FileEntry entry) { m_work.spawn(save(std::move(entry))); });
  } else {
    m_hostPane.setSaveAction(nullptr);
  }
}

void SftpView::on_map() {
  Gtk::Box::on_map();
  // The exchange empties the slot, so a waiting notice appears once and not at each later mapping.
  if (std::optional<Notice> unseen = std::exchange(m_unseen, std::nullopt)) {
    design::showGSnack(*this, std::move(unseen->message), unseen->tone);
  }
}

void SftpView::notify(std::string message, design::GTone tone) {
  if (get_mapped()) {
    design::showGSnack(*this, std::move(message), tone);
  } else {
    // A failure is not hidden by a later success.
    const bool failureWaits = m_unseen && m_unseen->tone == design::GTone::danger;
    if (!failureWaits || tone == design::GTone::danger) m_unseen = Notice{std::move(message), tone};
  }
}

// The box lays out its own parts first; then the panes share what the bar leaves equally.
void SftpView::PanesRow::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  struct Part {
    Gtk::Widget* widget;
    bool pane;
    int width; // the bar's own
  };
  std::vector<Part> shown;
  int fixed = 0;
  int panes = 0;
  for (Gtk::Widget* child : get_children()) {
    // Hidden children take no share, so in the compact layout the host's pane gets the full width.
    if (!child->get_visible()) continue;
    int minimum = 0;
    int natural = 0;
    child->get_preferred_width(minimum, natural);
    const bool pane = child->get_hexpand();
    shown.push_back({child, pane, minimum});
    if (pane) {
      ++panes;
    } else {
      fixed += minimum;
    }
  }
  // The division rounds down and the last pane takes the remainder: 1,001 pixels with a bar of 40
  // leave 961, so the first pane gets 480 and the last 481. Without panes the share is 0, which
  // avoids dividing by zero.
  const int share = panes > 0 ? std::max(0, allocation.get_width() - fixed) / panes : 0;
  const int end = allocation.get_x() + allocation.get_width();
  int x = allocation.get_x();
  for (const Part& part : shown) {
    // Compared by address, so the loop has to go over references and not copies.
    const bool last = &part == &shown.back();
    const int width = !part.pane ? part.width : last ? std::max(0, end - x) : share;
    part.widget->size_allocate(
        Gtk::Allocation(x, allocation.get_y(), width, allocation.get_height()));
    x += width;
  }
}

// Shows, updates or, given none, removes the one progress line. When one of several transfers ends
// the line goes, and the next report from another creates it again.
void SftpView::showTransfer(std::optional<TransferProgress> transfer) {
  m_transfer = std::move(transfer);
  if (!m_transfer) {
    if (m_progress) m_progressSlot.remove(*m_progress);
    m_progress.reset();
    return;
  }
  std::optional<double> fraction;
  // An unknown or zero size leaves the fraction empty. Otherwise 3 of 4 bytes give 0.75, and the
  // clamp covers a file that turned out longer than listed.
  if (m_transfer->total && *m_transfer->total > 0) {
    fraction = std::clamp(static_cast<double>(m_transfer->done) / *m_transfer->total, 0.0, 1.0);
  }
  if (m_progress) { // another transfer may have moved last
    m_progress->setLabel(m_transfer->label);
    m_progress->setFraction(fraction);
    return;
  }
  m_progress = std::make_unique<design::GProgress>(m_transfer->label, fraction);
  m_progress->set_margin_top(12);
  m_progressSlot.pack_start(*m_progress, Gtk::PACK_SHRINK);
  m_progress->show();
}

// Copies one file and sees it through to its notice. Failures end here as a notice and false, so
// callers need no handler. fileName is the name written at the target, while the messages use the
// display name of the entry.
Task<bool> SftpView::transfer(FileDrag drag, FileSource& target, std::string folder,
                              std::string fileName, std::optional<std::string> doneMessage) {
  const bool upload = &target == &m_host;
  const std::string name = displayName(drag.entry.name);
  const std::string label = (upload ? "Uploading " : "Downloading ") + name;
  const std::optional<std::uint64_t> total = drag.entry.size;
  showTransfer(TransferProgress{.label = label, .total = total});
  // Named before the wait: a temporary made in the awaited call is not safe here.
  std::function<void(std::uint64_t)> progress = [this, label, total](std::uint64_t done) {
    showTransfer(TransferProgress{.done = done, .label = label, .total = total});
  };
  // Kept outside the try block, so that one call below clears the progress line after success and
  // failure alike.
  std::optional<std::string> failure;
  try {
    co_await transferFile(*drag.source, drag.entry, target, std::move(folder),
                          std::move(fileName), std::move(progress));
  } catch (const std::exception& error) {
    failure = userMessage(error);
  }
  showTransfer(std::nullopt);
  if (failure) {
    notify(*failure, design::GTone::danger);
    co_return false;
  }
  // Only a success gets this far, and then the receiving pane reloads to list the new file.
  notify(doneMessage.value_or((upload ? "Uploaded " : "Saved ") + name), design::GTone::success);
  (upload ? m_hostPane : m_localPane).refresh();
  co_return true;
}

Task<void> SftpView::copyLocalPaths(std::vector<std::string> paths, FileSource& target,
                                    std::string folder) {
  // Files go one after another, and the answer of transfer is not looked at: one that fails is
  // reported and the next still starts.
  for (const std::string& path : paths) {
    std::optional<FileEntry> file = co_await m_local.fileEntry(path);
    if (!file) continue; // a folder, or nothing there
    std::string name = file->name;
    FileDrag drag{.source = &m_local, .entry = std::move(*file)};
    // The folder is copied, not moved, because the next pass needs it again.
    co_await transfer(std::move(drag), target, folder, std::move(name));
  }
}

Task<void> SftpView::pickUpload() {
  FileChooser* chooser = m_platform.fileChooser();
  if (!chooser) co_return;
  OpenFileOptions options{.title = "Upload a file to " + m_host.label()};
  const std::optional<std::string> chosen = co_await chooser->openFile(std::move(options));
  // The folder is read after the dialog closes, so the file goes where the pane is by then. It is
  // empty until the first listing is known, and then there is nowhere to upload to.
  if (!chosen || m_hostPane.folder().empty()) co_return;
  std::vector<std::string> paths{*chosen};
  co_await copyLocalPaths(std::move(paths), m_host, m_hostPane.folder());
}

// Saves a host file where the person chooses on this device.
Task<void> SftpView::save(FileEntry entry) {
  FileChooser* chooser = m_platform.fileChooser();
  if (!chooser) co_return;
  const std::string name = displayName(entry.name);
  SaveFileOptions options{
      .title = "Save " + name, .suggestedName = name, .startFolder = downloadsFolder()};
  const std::optional<std::string> chosen =
      co_await chooser->chooseSaveLocation(std::move(options));
  if (!chosen) co_return;
  // No pointer drag took place; the struct just pairs the entry with its source, as transfer
  // expects.
  FileDrag drag{.source = &m_host, .entry = std::move(entry)};
  std::string folder = parentOf(*chosen);
  // The person may have changed the suggested name, so it is taken from the chosen path:
  // "/tmp/b.txt" gives "b.txt". Without a slash, npos + 1 wraps to 0 and the whole string is the
  // name.
  std::string chosenName = chosen->substr(chosen->rfind('/') + 1);
  co_await transfer(std::move(drag), m_local, std::move(folder), std::move(chosenName),
                    "Downloaded " + name);
}

} // namespace vesk
