#pragma once

#include "app/core/files/file_source.h"

#include <gtk/gtk.h>

namespace vesk {

// A file dragged from one pane of the file browser: where it comes from, and which.
struct FileDrag {
  FileSource* source = nullptr;
  FileEntry entry;
};

// The one target a row's drag offers, and panes take: only within this app.
inline const GtkTargetEntry kFileDragTarget = {const_cast<char*>("application/x-vesk-file-entry"),
                                               GTK_TARGET_SAME_APP, 0};

} // namespace vesk
