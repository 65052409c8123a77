#pragma once

#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/async/wake_signal.h"
#include "app/core/object_ptr.h"
#include "app/core/source_handle.h"
#include "app/core/utf8_stream.h"
#include "app/core/vault/vault_repository.h"
#include "app/models/json_fields.h"

#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace vesk {

// Records one terminal session into its recording file (see recording_format.h): what the
// terminal shows and every change of its size, with their times. Output is gathered and sealed a
// frame at a time, once kFlushAbove characters wait or kFlushAfter after the first of them, and
// one writer appends the frames in order through GIO, so the terminal never waits for the disk.
// A frame that cannot be sealed (the vault was locked) or written (the disk is full), or that
// finds kMostQueued waiting for a slow disk, is lost, and the next one takes its line, so that
// line k always holds frame k. The header goes out with the first output: a terminal's size
// changes before it (a new pane taking its place) are its size, not resize events.
class SessionRecorder {
public:
  static constexpr std::size_t kFlushAbove = 32768; // characters, in UTF-16 code units
  static constexpr std::chrono::seconds kFlushAfter{2};
  static constexpr std::size_t kMostQueued = 16 * 1024 * 1024; // bytes of frames waiting

  // Records into the file at path, its header (frame 0) first; started is told once the
  // header's write has ended, whether it could be written or not.
  SessionRecorder(VaultRepository& vault, std::string path, std::string id, Json header,
                  std::function<void()> started);
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // What the terminal was given to show, as it came from the channel.
  void output(std::string_view bytes);
  void resize(int columns, int rows);
  // Writes what waits and ends once every frame is out (also when called again meanwhile).
  // After it, output and resizes are ignored.
  Task<void> close();

private:
  double elapsedSeconds() const;
  void flush();
  Task<void> writeFrames(std::function<void()> started);
  Task<void> openFile();
  // Seals the frame for the next line and appends it; false when it was lost.
  Task<bool> append(Json frame);

  VaultRepository& m_vault;
  std::string m_path;
  std::string m_id;
  std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
  Utf8Stream m_text;
  Json m_header;
  bool m_headerTaken = false; // by the writer: later sizes are resize events
  Json m_pending = Json::array();
  std::size_t m_pendingCharacters = 0;
  std::size_t m_pendingBytes = 0;
  SourceHandle m_flushTimer;
  struct Frame {
    Json events;
    std::size_t bytes;
  };
  std::deque<Frame> m_frames; // sealed and written in order by writeFrames
  std::size_t m_queuedBytes = 0;
  WakeSignal m_queued;
  WakeSignal m_written;
  std::size_t m_nextIndex = 0;
  ObjectPtr<GOutputStream> m_file;
  std::uint64_t m_fileLength = 0; // of the lines written whole (the file is new)
  bool m_closed = false;
  bool m_finished = false; // every frame is out and the file closed
  TaskScope m_writer;      // last: its task ends before what it uses
};

} // namespace vesk
