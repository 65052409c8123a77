#pragma once

#include "app/core/async/task.h"
#include "app/core/vault/vault_repository.h"
#include "app/features/recordings/recording_reader.h"

#include <deque>
#include <optional>
#include <string>

namespace vesk {

// An output event read back: when (seconds since the recording started) and what was shown.
struct OutputEvent {
  double time = 0;
  std::string text;
};

// A recording's output events in file order, read a frame at a time, so that only one frame of
// a recording of any size is in memory at once. Resize events and anything that is not an
// output event are passed over.
class RecordingEvents {
public:
  RecordingEvents(VaultRepository& vault, std::string path, std::string id);

  // The next output event, or none after the last one of the last frame that opens (a recording
  // whose header does not open has none). StorageFailure when the file cannot be read;
  // VaultError when the vault is locked.
  Task<std::optional<OutputEvent>> next();

private:
  RecordingReader m_reader;
  std::deque<OutputEvent> m_frame; // what is left of the frame read last
  bool m_started = false;          // the header has been read
  bool m_ended = false;
};

} // namespace vesk
