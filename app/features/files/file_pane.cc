/*
 * Shows one folder of a FileSource as a list of rows under a toolbar. Every folder change goes
 * through load() and loadFolder(), which lists the folder, sorts it on a worker thread and stores
 * m_folder and m_entries; render() then picks the loading, failure or rows page. Each load takes a
 * number from m_loads, and a result whose number is no longer the newest is dropped. Renaming,
 * deleting and creating a folder run through change(), which reloads after success. Drops are
 * handed to the callbacks in m_actions together with the folder shown.
 */
#include "app/features/files/file_pane.h"

#include "app/core/async/worker.h"
#include "app/core/failure.h"
#include "app/core/trimmed.h"
#include "app/design/overlays.h"
#include "app/design/sheet.h"
#include "app/design/theme.h"
#include "app/features/files/file_listing.h"
#include "app/features/files/file_preview.h"
#include "app/features/files/file_row.h"
#include "app/features/files/name_form.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr int kRowGap = 0;

} // namespace

FilePane::FilePane(FileSource& source, bool onHost, FilePaneActions actions, FileDrop* drop)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_source(source), m_actions(std::move(actions)),
      m_up({.icon = "go-up-symbolic",
            .label = "Go to the parent folder on " + source.label(),
            .action = [this] { load(parentOf(m_folder)); }}),
      m_reload({.icon = "view-refresh-symbolic",
                .label = "Reload this folder on " + source.label(),
                .action = [this] { refresh(); }}),
      m_newFolder({.icon = "folder-new-symbolic",
                   .label = "Create a folder on " + source.label(),
                   .action = [this] { m_work.spawn(newFolder()); }}),
      m_tryAgain({.label = "Try again", .action = [this] { tryAgain(); }}),
      m_failure({.tone = design::GTone::danger,
                 .title = "Could not open this folder",
                 .action = &m_tryAgain}),
      m_list(
          FileRow::kHeight, kRowGap,
          [this] {
            // Makes a row; the callback after it fills a row from m_entries by index. The count
            // given to m_list therefore has to follow each change of m_entries, as render() does.
            return std::make_unique<FileRow>(
                m_source,
                FileRowActions{
                    .open = [this](const FileEntry& entry) { open(entry); },
                    .rename = [this](const FileEntry& entry) { m_work.spawn(rename(entry)); },
                    .remove = [this](const FileEntry& entry) { m_work.spawn(remove(entry)); }});
          },
          [this](Gtk::Widget& row, std::size_t index) {
            static_cast<FileRow&>(row).showEntry(m_entries[index], m_draggable);
          }) {
  get_style_context()->add_class("vesk-file-pane");
  m_sourceIcon.set_from_icon_name(onHost ? "network-server-symbolic" : "computer-symbolic",
                                  Gtk::ICON_SIZE_BUTTON);
  m_sourceLabel.set_text(source.label());
  m_sourceLabel.set_ellipsize(Pango::ELLIPSIZE_END);
  m_sourceLabel.get_style_context()->add_class("vesk-file-source");
  m_header.set_size_request(-1, 48);
  m_header.set_margin_start(16);
  m_header.pack_start(m_sourceIcon, Gtk::PACK_SHRINK);
  m_header.pack_start(m_sourceLabel, Gtk::PACK_SHRINK);
  m_path.set_text("Loading");
  m_path.set_xalign(1.0);
  m_path.set_ellipsize(Pango::ELLIPSIZE_START);
  m_path.get_style_context()->add_class("vesk-file-path");
  m_toolbar.set_margin_start(4);
  m_toolbar.set_margin_end(4);
  m_toolbar.pack_start(m_up, Gtk::PACK_SHRINK);
  m_toolbar.pack_start(m_reload, Gtk::PACK_SHRINK);
  m_toolbar.pack_start(m_path, Gtk::PACK_EXPAND_WIDGET);
  m_toolbar.pack_start(m_newFolder, Gtk::PACK_SHRINK);
  m_cutNotice.set_text("Showing the first 100,000 entries.");
  m_cutNotice.set_xalign(0.0);
  m_cutNotice.set_margin_start(16);
  m_cutNotice.set_margin_end(16);
  m_cutNotice.set_line_wrap(true);
  m_cutNotice.get_style_context()->add_class("vesk-muted");
  // Keeps the show_all() below from showing the notice; loadFolder() decides that once a listing
  // has arrived.
  m_cutNotice.set_no_show_all(true);
  m_failure.set_margin_start(16);
  m_failure.set_margin_end(16);
  m_failure.set_valign(Gtk::ALIGN_START);
  m_emptyIcon.set_from_icon_name("folder-symbolic", Gtk::ICON_SIZE_DIALOG);
  m_emptyIcon.set_pixel_size(40);
  m_emptyIcon.get_style_context()->add_class("vesk-muted");
  m_emptyTitle.set_text("This folder is empty");
  m_emptyHint.set_text("Drag files here to copy them");
  m_emptyHint.get_style_context()->add_class("vesk-muted");
  m_empty.pack_start(m_emptyIcon, Gtk::PACK_SHRINK);
  m_empty.pack_start(m_emptyTitle, Gtk::PACK_SHRINK);
  m_empty.pack_start(m_emptyHint, Gtk::PACK_SHRINK);
  m_empty.set_halign(Gtk::ALIGN_CENTER);
  m_empty.set_valign(Gtk::ALIGN_CENTER);
  m_rows.add(m_list);
  m_rows.add_overlay(m_empty);
  // Lets the pointer reach the list beneath the empty-folder text.
  m_rows.set_overlay_pass_through(m_empty, true);
  // These names are the keys render() uses to choose a page.
  m_body.add(m_skeleton, "loading");
  m_body.add(m_failure, "failure");
  m_body.add(m_rows, "rows");
  m_area.pack_start(m_header, Gtk::PACK_SHRINK);
  m_area.pack_start(m_toolbar, Gtk::PACK_SHRINK);
  m_area.pack_start(m_cutNotice, Gtk::PACK_SHRINK);
  // A narrow pane cuts the loading rows off rather than widening the window.
  m_bodyClip.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  m_bodyClip.set_shadow_type(Gtk::SHADOW_NONE);
  m_bodyClip.add(m_body);
  m_area.pack_start(m_bodyClip, Gtk::PACK_EXPAND_WIDGET);
  pack_start(m_area, Gtk::PACK_EXPAND_WIDGET);
  // Rows dragged from the other pane are taken by the pane; the desktop's files by the area
  // inside it, which lets every other drag through to the pane.
  gtk_drag_dest_set(GTK_WIDGET(gobj()), GtkDestDefaults(0), &kFileDragTarget, 1, GDK_ACTION_COPY);
  // Without a FileDrop the pane takes no files from the desktop; rows from the other pane still
  // work.
  if (drop) {
    m_drop = drop->accept(GTK_WIDGET(m_area.gobj()),
                          {.hover =
                               [this](bool over) {
                                 m_filesOver = over;
                                 showDropTarget();
                               },
                           .dropped =
                               [this](std::vector<std::string> paths) {
                                 // Until a first folder has loaded there is nowhere to copy to, so
                                 // the paths are ignored.
                                 if (m_folder.empty() || !m_actions.pathsDropped) return;
                                 m_actions.pathsDropped(std::move(paths), m_folder);
                               }});
  }
  show_all();
  render();
}

void FilePane::setDraggable(bool draggable) {
  if (m_draggable == draggable) return;
  m_draggable = draggable;
  m_list.setCount(m_entries.size()); // the rows in view again
}

void FilePane::setSaveAction(std::function<void(FileEntry)> save) { m_save = std::move(save); }

bool FilePane::accepts(const FileDrag& drag) const {
  // Takes a row only from the source named in rowsFrom, not from this pane's own, and not the ".."
  // entry. There also has to be a folder shown to copy into and a callback to do the copying.
  return drag.source == m_actions.rowsFrom && drag.source != &m_source && !drag.entry.isParent() &&
         !m_folder.empty() && m_actions.entryDropped;
}

bool FilePane::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
  const std::optional<FileDrag> drag = FileRow::dragOf(context->gobj());
  // The pane is registered as a drag destination without GTK's default handling, so each motion
  // has to be answered here: copy for a row accepts() agrees to, no action for anything else.
  m_rowOver = drag && accepts(*drag);
  context->drag_status(m_rowOver ? Gdk::ACTION_COPY : Gdk::DragAction(0), time);
  showDropTarget();
  return true;
}

void FilePane::on_drag_leave(const Glib::RefPtr<Gdk::DragContext>&, guint) {
  // GTK also sends a leave just before a drop, so the outline is cleared here and on_drag_drop()
  // has no need to do it.
  m_rowOver = false;
  showDropTarget();
}

bool FilePane::on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
  const std::optional<FileDrag> drag = FileRow::dragOf(context->gobj());
  // Checked anew rather than read from m_rowOver, which the leave before the drop has already
  // reset.
  const bool taken = drag && accepts(*drag);
  // Called for a refused drop too, since the drag's source waits for an end. The first false asks
  // the source not to delete its data: this is a copy.
  context->drag_finish(taken, false, time);
  if (taken) m_actions.entryDropped(*drag, m_folder);
  return true;
}

// Outlined, and the empty folder's hint changed, while something that may be dropped is over
// the pane.
void FilePane::showDropTarget() {
  // Two separate destinations set these flags, one for rows and one for desktop files; either is
  // enough to keep the outline.
  const bool over = m_rowOver || m_filesOver;
  if (over) {
    get_style_context()->add_class("drop-target");
  } else {
    get_style_context()->remove_class("drop-target");
  }
  m_emptyHint.set_text(over ? "Drop to copy here" : "Drag files here to copy them");
}

// The first folder loads once the pane is on the screen.
void FilePane::on_map() {
  Gtk::Box::on_map();
  // A widget is mapped again each time it is hidden and shown; the flag keeps that from going back
  // to the starting folder.
  if (m_started) return;
  m_started = true;
  m_work.spawn(start());
}

Task<void> FilePane::start() {
  const int loads = m_loads; // a folder asked for meanwhile wins over the starting one
  std::string home;
  std::optional<std::string> failure;
  try {
    home = co_await m_source.home();
  } catch (const std::exception& error) {
    failure = userMessage(error);
  }
  // Checked before the failure is looked at, so a late error from home() cannot cover a folder
  // that was asked for meanwhile.
  if (loads != m_loads) co_return;
  if (failure) {
    m_loading = false;
    // m_asked is still empty at this point, which is how tryAgain() knows to ask for the home
    // folder again.
    m_error = failure;
    render();
    co_return;
  }
  load(home);
}

void FilePane::refresh() {
  // m_folder stays empty until a load succeeds; until then there is nothing to reload, and this
  // becomes another try.
  if (m_folder.empty()) {
    tryAgain();
  } else {
    load(m_folder);
  }
}

void FilePane::load(std::string path) {
  // Kept apart from m_folder, which changes after success alone. If "/a" is shown and "/a/b" fails
  // to load, "Try again" asks for "/a/b", while the path and the reload button still stand for
  // "/a".
  m_asked = path;
  m_work.spawn(loadFolder(std::move(path)));
}

// Asks again for what failed: the folder that did not load (not the one still shown), or the
// starting folder.
void FilePane::tryAgain() {
  if (m_asked.empty()) {
    m_work.spawn(start());
  } else {
    load(m_asked);
  }
}

Task<void> FilePane::loadFolder(std::string path) {
  // Marks this load as the newest. If load 4 is still waiting when load 5 starts, 4 finds m_loads
  // at 5 when it returns and leaves without touching anything, so the loading page stays up for 5.
  const int load = ++m_loads;
  m_loading = true;
  m_error.reset();
  render();
  std::vector<FileEntry> entries;
  std::optional<std::string> failure;
  try {
    entries = co_await m_source.list(path);
    // A large folder takes a while to sort: not on the loop (the work named before the wait,
    // as g++ 12 needs).
    auto sort = [listed = std::move(entries)]() mutable {
      sortEntries(listed);
      // The move is needed: listed is a capture, not a local variable, so returning it by name
      // would copy the whole listing. It also needs the lambda to be mutable.
      return std::move(listed);
    };
    entries = co_await onWorkerThread(std::move(sort));
  } catch (const std::exception& error) {
    failure = userMessage(error);
  }
  if (load != m_loads) co_return; // a newer load took over
  m_loading = false;
  if (failure) {
    // The folder and entries of the last good load are kept, so the path and the parent button go
    // on working from them.
    m_error = failure;
  } else {
    // The ".." entry is left out of the count. Reaching the limit exactly is enough to show the
    // notice.
    const auto listed = std::count_if(entries.begin(), entries.end(),
                                      [](const FileEntry& entry) { return !entry.isParent(); });
    m_cutNotice.set_visible(static_cast<std::size_t>(listed) >= kMostListedEntries);
    m_folder = path;
    m_entries = std::move(entries);
  }
  render();
}

// Loading comes before a failure, and a failure before the rows. The early returns leave the list
// as it was, to be brought up to date by the render that shows it.
void FilePane::render() {
  m_path.set_text(m_folder.empty() ? "Loading" : m_folder);
  // Off at the root, which has no parent, and before the first folder has loaded.
  m_up.tile().setEnabledFlag(!m_folder.empty() && m_folder != "/");
  if (m_loading) {
    m_body.set_visible_child("loading");
    return;
  }
  if (m_error) {
    m_failure.setMessage(*m_error);
    m_body.set_visible_child("failure");
    return;
  }
  m_list.setCount(m_entries.size());
  // True for a listing with no entries at all as well as for one that holds just "..".
  const bool empty = std::all_of(m_entries.begin(), m_entries.end(),
                                 [](const FileEntry& entry) { return entry.isParent(); });
  m_empty.set_visible(empty);
  m_body.set_visible_child("rows");
}

// A folder is loaded in place. A file opens the sheet of actions in a compact window; in a wide
// one this does nothing with it.
void FilePane::open(const FileEntry& entry) {
  if (entry.isDirectory) {
    load(entry.path);
  } else if (design::isCompact(get_toplevel()->get_allocated_width())) {
    m_work.spawn(fileActions(entry));
  }
}

// Takes its own copy of the entry, since a reload while the sheet is open replaces m_entries. The
// same goes for rename() and remove().
Task<void> FilePane::fileActions(FileEntry entry) {
  enum class Choice { save, preview, remove };
  // Shared between the sheet's buttons and this coroutine. It stays empty after "Cancel", and an
  // empty optional equals none of the choices, so the checks after the sheet all fail and nothing
  // happens.
  auto chosen = std::make_shared<std::optional<Choice>>();
  const bool saves = static_cast<bool>(m_save);
  design::SheetBody body = [chosen, saves](std::function<void()> close) {
    auto buttons = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    const auto choose = [chosen, close](Choice choice) {
      return [chosen, close, choice] {
        *chosen = choice;
        // After the choice is stored, because closing the sheet is what lets the coroutine go on
        // and read it.
        close();
      };
    };
    const auto add = [&buttons](design::GButtonOptions options) {
      options.expand = true;
      buttons->pack_start(*Gtk::manage(new design::GButton(std::move(options))), Gtk::PACK_SHRINK);
    };
    if (saves) {
      add({.label = "Save or share",
           .action = choose(Choice::save),
           .leadingIcon = "folder-download-symbolic"});
    }
    add({.label = "Preview",
         .action = choose(Choice::preview),
         .variant = design::GButtonVariant::secondary,
         .leadingIcon = "view-reveal-symbolic"});
    add({.label = "Delete",
         .action = choose(Choice::remove),
         .variant = design::GButtonVariant::danger,
         .leadingIcon = "user-trash-symbolic"});
    add({.label = "Cancel", .action = close, .variant = design::GButtonVariant::ghost});
    buttons->show_all();
    return buttons;
  };
  std::string title = displayName(entry.name);
  co_await design::showSheet(*this, std::move(title), std::move(body), 420);
  // m_save is tested again, as setSaveAction() may have changed it while the sheet was open.
  if (*chosen == Choice::save && m_save) m_save(entry);
  if (*chosen == Choice::preview) co_await showFilePreview(*this, m_source, entry);
  if (*chosen == Choice::remove) co_await remove(entry);
}

// A change to the folder: the folder again after it, or a notice of why it failed.
Task<void> FilePane::change(Task<void> operation) {
  std::optional<std::string> failure;
  try {
    co_await std::move(operation);
  } catch (const std::exception& error) {
    failure = userMessage(error);
  }
  // After a failure the listing is left alone and the notice appears over it; the failure page is
  // for folders that did not load.
  if (failure) {
    design::showGSnack(*this, *failure, design::GTone::danger);
  } else {
    refresh();
  }
}

Task<void> FilePane::rename(FileEntry entry) {
  const std::string shown = displayName(entry.name);
  std::string title = "Rename " + shown;
  const std::optional<std::string> typed =
      co_await askForName(*this, std::move(title), "New name", shown, "Rename");
  if (!typed) co_return;
  const std::string name = trimmed(*typed);
  // Compared with the displayed name, not the raw one. A name with bytes that are not UTF-8 is
  // shown with replacement characters, and confirming it unchanged must not write those characters
  // as the new name.
  if (name.empty() || name == shown) co_return;
  co_await change(m_source.rename(entry.path, joinPath(m_folder, name)));
}

Task<void> FilePane::remove(FileEntry entry) {
  const std::string where = m_source.label();
  // Named before the wait (a braced temporary passed into a coroutine is not safe here).
  design::ConfirmOptions question{
      .title = "Delete " + displayName(entry.name) + "?",
      .message = entry.isDirectory
                     ? "The folder is removed from " + where +
                           ". This cannot be undone, and it only works when the "
                           "folder is empty."
                     : "The file is removed from " + where + ". This cannot be undone.",
      .confirmLabel = "Delete",
      .destructive = true};
  // Nothing is deleted before this answer; declining ends here without a reload.
  const bool confirmed = co_await design::confirmAction(*this, std::move(question));
  if (!confirmed) co_return;
  co_await change(m_source.deleteEntry(entry));
}

Task<void> FilePane::newFolder() {
  std::string title = "New folder on " + m_source.label();
  const std::optional<std::string> typed =
      co_await askForName(*this, std::move(title), "Folder name", "", "Create folder");
  if (!typed) co_return;
  const std::string name = trimmed(*typed);
  // A name with nothing left after trimming ends quietly, just as closing the form does.
  if (name.empty()) co_return;
  // On success change() reloads the folder, which is how the new one comes into the list.
  co_await change(m_source.makeDirectory(joinPath(m_folder, name)));
}

} // namespace vesk
