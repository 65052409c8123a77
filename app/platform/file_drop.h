#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

// What an area does with files dragged onto it from the desktop.
struct FileDropHandlers {
  // Files are over the area (true), or left it or were dropped (false).
  std::function<void(bool over)> hover;
  // The dropped files as local paths (called only when there is at least one).
  std::function<void(std::vector<std::string> paths)> dropped;
};

// An area taking dropped files; it stops when the handle goes.
class FileDropArea {
public:
  virtual ~FileDropArea() = default;
};

// Files dropped from the desktop (drops of anything else are refused). Drags that carry no files
// pass through the area to the widgets around it, so an enclosing widget may take drags of its
// own.
class FileDrop {
public:
  virtual ~FileDrop() = default;
  [[nodiscard]] virtual std::unique_ptr<FileDropArea> accept(GtkWidget* area,
                                                             FileDropHandlers handlers) = 0;
};

} // namespace vesk
