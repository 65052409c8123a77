#pragma once

#include "app/core/async/task.h"
#include "app/core/object_ptr.h"
#include "app/core/state/observable.h"
#include "app/core/vault/vault_repository.h"
#include "app/features/recordings/recording_events.h"
#include "app/features/recordings/session_recorder.h"

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

// One recording in the recordings folder, as its header describes it.
struct RecordingInfo {
  std::string id;
  std::string path;
  std::string title = "Session";
  std::string subtitle;
  std::int64_t startedAt = 0; // seconds since the epoch
  int width = 80;
  int height = 24;
  std::uint64_t bytes = 0;
};

// The session recordings of this device, in the recordings folder: starts them, lists them,
// reads them back, exports them as plain asciicast and deletes them. Its change counter goes up
// whenever a recording starts or files are deleted, so that a list can load again.
class Recordings {
public:
  Recordings(VaultRepository& vault, std::string folder);

  const Observable<int>& changes() const { return m_changes; }

  // A recording of a terminal of width x height; none while the vault is not unlocked.
  // StorageFailure when the recordings folder cannot be made.
  std::shared_ptr<SessionRecorder> start(int width, int height, const std::string& subtitle,
                                         const std::string& title);

  // Every recording whose header opens, newest first; a file that cannot be read or opened is
  // left out. StorageFailure when the folder cannot be made or read.
  Task<std::vector<RecordingInfo>> list();
  // The output events in file order, up to the first frame that does not open.
  Task<std::vector<OutputEvent>> events(RecordingInfo info);
  // The same events, read as they are asked for.
  std::shared_ptr<RecordingEvents> openEvents(const RecordingInfo& info);
  // Writes the recording as plain asciicast version 2 (its output events only, without resizes
  // or Vesk's own header key) to the file at path as it reads it. The file there is replaced
  // only once the export is whole. StorageFailure when it cannot be read or written.
  Task<void> exportCast(RecordingInfo info, std::string path);
  Task<void> deleteRecording(RecordingInfo info);
  // Deletes every recording file in the folder.
  Task<void> deleteAll();

private:
  void ensureFolder() const;
  // The paths of the recording files in the folder. StorageFailure when it cannot be read.
  std::vector<std::string> recordingFiles() const;
  void changed();

  VaultRepository& m_vault;
  std::string m_folder;
  Observable<int> m_changes{0};
};

} // namespace vesk
