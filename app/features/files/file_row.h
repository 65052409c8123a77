#pragma once

#include "app/core/files/file_source.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_interactive.h"
#include "app/design/components/row_texts.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>

#include <functional>

namespace vesk {

// What can be done with an entry from its row.
struct FileRowActions {
  std::function<void(const FileEntry&)> open; // a tap
  std::function<void(const FileEntry&)> rename;
  std::function<void(const FileEntry&)> remove;
};

// One entry of a folder, made once and shown for one entry after another as the list scrolls:
// its kind's icon, its name, its size and time, and (except for "..") rename and delete.
class FileRow : public design::GInteractive {
public:
  static constexpr int kHeight = 60;

  explicit FileRow(FileRowActions actions);

  void showEntry(const FileEntry& entry);
  const FileEntry& entry() const { return m_entry; }

private:
  FileRowActions m_actions;
  FileEntry m_entry;
  Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image m_icon;
  design::RowTexts m_texts;
  Gtk::Box m_trailing{Gtk::ORIENTATION_HORIZONTAL, 0};
  design::GIconButton m_rename;
  design::GIconButton m_delete;
};

} // namespace vesk
