#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/files/file_source.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_skeleton.h"
#include "app/design/virtual_list.h"
#include "app/features/files/file_drag.h"
#include "app/platform/file_drop.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What a pane does with what is dropped onto it; each is given the pane's folder.
struct FilePaneActions {
  // The other pane's source: only its rows are taken.
  FileSource* rowsFrom = nullptr;
  // A file dragged from the other pane.
  std::function<void(FileDrag drag, std::string folder)> entryDropped;
  // Files dropped from the desktop, as local paths.
  std::function<void(std::vector<std::string> paths, std::string folder)> pathsDropped;
};

// One folder of one file source: the source's name, a toolbar (up, reload, the folder, new
// folder), and the folder's entries, a skeleton while they load or the failure with "Try
// again". Folders open with a tap; entries are renamed and deleted from their rows, each change
// followed by a reload. Files dragged from the other pane's source, or from the desktop, may be
// dropped onto it: it is outlined while they are over it.
class FilePane : public Gtk::Box {
public:
  // onHost: the host's side (a server icon), else this device's. drop: the desktop's file drops
  // (none: the pane takes none).
  FilePane(FileSource& source, bool onHost, FilePaneActions actions, FileDrop* drop);

  // Whether files may be dragged out of the rows (the wide layout).
  void setDraggable(bool draggable);
  // What "Save or share" does with a file (the compact layout's host pane); none hides it.
  void setSaveAction(std::function<void(FileEntry)> save);

  // The folder shown; empty before the first one is known.
  const std::string& folder() const { return m_folder; }
  const std::vector<FileEntry>& entries() const { return m_entries; }
  // Whether the folder shown held more entries than a listing gives.
  bool listingCut() const { return m_cutNotice.get_visible(); }
  bool loading() const { return m_loading; }
  void load(std::string path);
  // The folder shown, again; before one is known, the starting folder.
  void refresh();

protected:
  void on_map() override;
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                      guint time) override;
  void on_drag_leave(const Glib::RefPtr<Gdk::DragContext>& context, guint time) override;
  bool on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                    guint time) override;

private:
  Task<void> loadFolder(std::string path);
  Task<void> start();
  Task<void> rename(FileEntry entry);
  Task<void> remove(FileEntry entry);
  Task<void> newFolder();
  // The compact layout's sheet for a tapped file: preview or delete.
  Task<void> fileActions(FileEntry entry);
  Task<void> change(Task<void> operation);
  void tryAgain();
  void open(const FileEntry& entry);
  void render();
  // Whether a file dragged from a row may be dropped here.
  bool accepts(const FileDrag& drag) const;
  void showDropTarget();

  FileSource& m_source;
  FilePaneActions m_actions;
  std::function<void(FileEntry)> m_save;
  bool m_draggable = false;
  bool m_rowOver = false;   // a row of the other pane is dragged over the pane
  bool m_filesOver = false; // files from the desktop are
  std::string m_folder;
  std::string m_asked; // the folder of the last load, which "Try again" asks for again
  std::vector<FileEntry> m_entries;
  bool m_loading = true;
  std::optional<std::string> m_error;
  bool m_started = false;
  int m_loads = 0; // the newest load wins

  Gtk::Box m_area{Gtk::ORIENTATION_VERTICAL, 0}; // takes the desktop's drops
  Gtk::Box m_header{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image m_sourceIcon;
  Gtk::Label m_sourceLabel;
  Gtk::Box m_toolbar{Gtk::ORIENTATION_HORIZONTAL, 0};
  design::GIconButton m_up;
  design::GIconButton m_reload;
  Gtk::Label m_path;
  design::GIconButton m_newFolder;
  Gtk::Label m_cutNotice; // the folder holds more than a listing gives
  Gtk::ScrolledWindow m_bodyClip; // lets the pane be narrower than a skeleton row
  Gtk::Stack m_body;
  design::GSkeletonList m_skeleton{7};
  design::GButton m_tryAgain;
  design::GBanner m_failure;
  Gtk::Overlay m_rows;
  design::VirtualList m_list;
  Gtk::Box m_empty{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Image m_emptyIcon;
  Gtk::Label m_emptyTitle;
  Gtk::Label m_emptyHint;
  std::unique_ptr<FileDropArea> m_drop; // after m_area, which it uses
  TaskScope m_work;                     // last: its tasks end before what they use
};

} // namespace vesk
