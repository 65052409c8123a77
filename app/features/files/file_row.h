#pragma once

#include "app/core/files/file_source.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_interactive.h"
#include "app/design/components/row_texts.h"
#include "app/features/files/file_drag.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// What can be done with an entry from its row.
struct FileRowActions {
  std::function<void(const FileEntry&)> open; // a tap
  std::function<void(const FileEntry&)> rename;
  std::function<void(const FileEntry&)> remove;
};

// One entry of a folder, made once and shown for one entry after another as the list scrolls:
// its kind's icon, its name, its size and time, and (except for "..") rename and delete. A file
// may be dragged to the other pane: the row dims meanwhile, and a card with its name follows the
// pointer.
class FileRow : public design::GInteractive {
public:
  static constexpr int kHeight = 60;

  // source: where the entries shown come from.
  FileRow(FileSource& source, FileRowActions actions);

  // draggable: whether a file may be dragged out (folders never are).
  void showEntry(const FileEntry& entry, bool draggable);
  const FileEntry& entry() const { return m_entry; }

  // The file being dragged, when the drag comes from a row of this app.
  static std::optional<FileDrag> dragOf(GdkDragContext* context);

protected:
  void on_drag_begin(const Glib::RefPtr<Gdk::DragContext>& context) override;
  void on_drag_end(const Glib::RefPtr<Gdk::DragContext>& context) override;

private:
  void showDimmed();

  FileSource& m_source;
  FileRowActions m_actions;
  FileEntry m_entry;
  Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image m_icon;
  design::RowTexts m_texts;
  Gtk::Box m_trailing{Gtk::ORIENTATION_HORIZONTAL, 0};
  design::GIconButton m_rename;
  design::GIconButton m_delete;
  std::optional<FileEntry> m_dragged; // the file this row's drag carries
  std::unique_ptr<Gtk::Window> m_dragCard;
};

} // namespace vesk
