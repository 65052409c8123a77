#pragma once

#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/design/brightness.h"
#include "app/features/recordings/recordings.h"
#include "app/features/settings/terminal_prefs.h"
#include "app/platform/platform_registry.h"

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesk {

struct RecordingsContext {
  Recordings& recordings;
  TerminalPrefsController& prefs;
  PlatformRegistry& platform;
  std::function<design::Brightness()> brightness;
};

// Opens the "Session recordings" sheet over context's window; ends when it closes.
Task<void> showRecordings(Gtk::Widget& context, RecordingsContext recordings);

// The recordings sheet's content: the recordings of this device, newest first, each played,
// exported or deleted from its row, and loaded again whenever the recordings change.
class RecordingsList : public Gtk::Box {
public:
  explicit RecordingsList(RecordingsContext context);

  // The size as a row shows it: "1 KB" up to 1,048,575 bytes (rounded up), else "1.5 MB".
  static std::string sizeText(std::uint64_t bytes);
  // The file name an export suggests: the title with every run of characters other than ASCII
  // letters, digits, "_", "." and "-" made one "-", then "-", the start as yyyyMMdd-HHmm and
  // ".cast".
  static std::string exportName(const RecordingInfo& info);

private:
  // Loads the list for the given change count.
  Task<void> load(int count);
  void clear();
  void showLoading();
  void showFailure(const std::string& message);
  void showEmpty();
  void showRows(const std::vector<RecordingInfo>& recordings);
  Task<void> play(RecordingInfo info);
  Task<void> exportOne(RecordingInfo info);
  Task<void> deleteOne(RecordingInfo info);
  Task<void> deleteEvery();

  RecordingsContext m_context;
  int m_seen = -1; // the change count last loaded
  ScopedConnection m_changes;
  std::vector<std::unique_ptr<Gtk::Widget>> m_parts;
  TaskScope m_loads;
  TaskScope m_actions; // last: its tasks end before what they use
};

} // namespace vesk
