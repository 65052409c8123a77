#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/files/file_source.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_skeleton.h"
#include "app/design/virtual_list.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// One folder of one file source: the source's name, a toolbar (up, reload, the folder, new
// folder), and the folder's entries, a skeleton while they load or the failure with "Try
// again". Folders open with a tap; entries are renamed and deleted from their rows, each change
// followed by a reload.
class FilePane : public Gtk::Box {
public:
  // onHost: the host's side (a server icon), else this device's.
  FilePane(FileSource& source, bool onHost);

  // The folder shown; empty before the first one is known.
  const std::string& folder() const { return m_folder; }
  const std::vector<FileEntry>& entries() const { return m_entries; }
  bool loading() const { return m_loading; }
  void load(std::string path);
  // The folder shown, again; before one is known, the starting folder.
  void refresh();

protected:
  void on_map() override;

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

  FileSource& m_source;
  std::string m_folder;
  std::string m_asked; // the folder of the last load, which "Try again" asks for again
  std::vector<FileEntry> m_entries;
  bool m_loading = true;
  std::optional<std::string> m_error;
  bool m_started = false;
  int m_loads = 0; // the newest load wins

  Gtk::Box m_header{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image m_sourceIcon;
  Gtk::Label m_sourceLabel;
  Gtk::Box m_toolbar{Gtk::ORIENTATION_HORIZONTAL, 4};
  design::GIconButton m_up;
  design::GIconButton m_reload;
  Gtk::Label m_path;
  design::GIconButton m_newFolder;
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
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
