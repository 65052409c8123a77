#pragma once

#include "app/core/files/file_source.h"

namespace vesk {

// A file dragged from one pane of the file browser: where it comes from, and which.
struct FileDrag {
  FileSource* source = nullptr;
  FileEntry entry;
};

// The target a row's drag offers; only this app's own panes take it.
inline constexpr char kFileDragTarget[] = "application/x-vesk-file-entry";

} // namespace vesk
