#pragma once

#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/files/file_source.h"

#include <gtkmm/box.h>

#include <memory>

namespace vesk {

// A file's preview, for a sheet: a progress line while the bytes arrive, then the image, the
// text (selectable, monospaced), or a sentence saying why there is nothing to show.
class FilePreview : public Gtk::Box {
public:
  FilePreview(FileSource& source, FileEntry entry);

private:
  Task<void> load();
  void show(std::unique_ptr<Gtk::Widget> content);

  FileSource& m_source;
  FileEntry m_entry;
  std::unique_ptr<Gtk::Widget> m_content;
  TaskScope m_work; // last: reading stops when the preview goes
};

// Opens the preview of entry in a sheet titled with its name.
Task<void> showFilePreview(Gtk::Widget& context, FileSource& source, FileEntry entry);

} // namespace vesk
