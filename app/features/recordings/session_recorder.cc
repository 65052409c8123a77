/*
 * Turns terminal output into timed events, gathers these into frames and appends each sealed frame
 * to a file as one line. output and resize fill m_pending, flush moves that batch to m_frames, and
 * the writeFrames task takes frames from there one at a time through append. m_queued wakes the
 * writer when there is work, and m_written wakes close once the writer has ended. To get the last
 * batch written, await close before destroying the recorder.
 */
#include "app/features/recordings/session_recorder.h"

#include "app/core/async/gio_call.h"
#include "app/features/recordings/recording_format.h"

#include <glib.h>
#include <unistd.h>

namespace vesk {

SessionRecorder::SessionRecorder(VaultRepository& vault, std::string path, std::string id,
                                 Json header, std::function<void()> started)
    : m_vault(vault), m_path(std::move(path)), m_id(std::move(id)), m_header(std::move(header)) {
  m_writer.spawn(writeFrames(std::move(started)));
}

// Counted from construction on the steady clock, so a change of the wall clock cannot move events;
// 1,234,567 microseconds give 1.234567.
double SessionRecorder::elapsedSeconds() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - m_started);
  return static_cast<double>(elapsed.count()) / 1'000'000.0;
}

void SessionRecorder::output(std::string_view bytes) {
  if (m_closed) return;
  std::string text = m_text.decode(bytes);
  if (text.empty()) return;
  m_pendingCharacters += utf16Length(text);
  m_pendingBytes += text.size();
  m_pending.push_back(Json::array({elapsedSeconds(), "o", std::move(text)}));
  if (!m_headerTaken) m_queued.wakeAll(); // the header goes out now, with the size until now
  // Exactly 32,768 waiting characters still wait for the timer; one more flushes at once.
  if (m_pendingCharacters > kFlushAbove) {
    flush();
  } else if (!m_flushTimer.active()) {
    m_flushTimer = SourceHandle::timeout(kFlushAfter, [this] {
      m_flushTimer = SourceHandle();
      flush();
      return false;
    });
  }
}

void SessionRecorder::resize(int columns, int rows) {
  if (m_closed) return;
  // Both queues are checked because output may already wait while the writer has not yet resumed
  // to take the header; a resize after that output must stay an event.
  if (!m_headerTaken && m_pending.empty() && m_frames.empty()) {
    m_header["width"] = columns;
    m_header["height"] = rows;
    return;
  }
  // A flat estimate for the short size text. No timer starts here, so the event leaves with the
  // next output's flush or at close.
  m_pendingBytes += 16;
  m_pending.push_back(
      Json::array({elapsedSeconds(), "r", std::to_string(columns) + "x" + std::to_string(rows)}));
}

void SessionRecorder::flush() {
  m_flushTimer.reset();
  if (m_pending.empty()) return;
  Json events{{"events", std::exchange(m_pending, Json::array())}};
  const std::size_t bytes = std::exchange(m_pendingBytes, 0);
  m_pendingCharacters = 0;
  // The frame being written no longer counts here. With 16,777,000 bytes queued, a frame of 216
  // still fits and one of 217 is dropped.
  if (m_queuedBytes + bytes > kMostQueued) { // the disk cannot keep up: this frame is lost
    g_debug("A recording frame was dropped while the disk was behind.");
    return;
  }
  m_queuedBytes += bytes;
  m_frames.push_back(Frame{std::move(events), bytes});
  m_queued.wakeAll();
}

Task<void> SessionRecorder::close() {
  if (!m_closed) {
    // Flushed before the writer can see m_closed, so the last batch is in m_frames when the writer
    // checks for the end.
    flush();
    m_closed = true;
    m_queued.wakeAll();
  }
  while (!m_finished) co_await m_written.wait();
}

Task<void> SessionRecorder::openFile() {
  const ObjectPtr<GFile> file = ObjectPtr<GFile>::adopt(g_file_new_for_path(m_path.c_str()));
  auto open = [file](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_file_append_to_async(file.get(), G_FILE_CREATE_PRIVATE, G_PRIORITY_DEFAULT, cancellable,
                           callback, data);
  };
  ObjectPtr<GAsyncResult> opened = co_await gioCall(std::move(open));
  GError* error = nullptr;
  m_file = ObjectPtr<GOutputStream>::adopt(
      G_OUTPUT_STREAM(g_file_append_to_finish(file.get(), opened.get(), &error)));
  if (error) {
    g_debug("A recording file could not be opened: %s", error->message);
    g_error_free(error);
  }
}

Task<void> SessionRecorder::writeFrames(std::function<void()> started) {
  co_await openFile();
  // The header waits for the first output (or the end), taking the terminal's size by then.
  while (m_pending.empty() && m_frames.empty() && !m_closed) co_await m_queued.wait();
  m_headerTaken = true;
  Json header = m_header;
  co_await append(std::move(header)); // line 0 whether or not it could be written
  m_nextIndex = 1;
  started();
  while (true) {
    // The queue is checked before m_closed, so frames still waiting at close are written before
    // the loop ends.
    if (m_frames.empty()) {
      if (m_closed) break;
      co_await m_queued.wait();
      continue;
    }
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    m_queuedBytes -= frame.bytes;
    // The index moves on only after a whole line was written, so a lost frame's number goes to the
    // next one.
    if (co_await append(std::move(frame.events))) ++m_nextIndex;
  }
  GError* error = nullptr;
  if (m_file && !co_await closeStream(m_file, &error)) {
    g_debug("A recording file could not be closed: %s", error->message);
    g_error_free(error);
  }
  // Set even when opening, writing or closing failed; otherwise close would wait forever.
  m_finished = true;
  m_written.wakeAll();
}

Task<bool> SessionRecorder::append(Json frame) {
  if (!m_file) co_return false;
  std::string line;
  try {
    // Sealed beside the loop, which meanwhile shows the output.
    std::string context = frameContext(m_id, m_nextIndex);
    line = co_await m_vault.sealLocalOffLoop(std::move(frame), std::move(context));
  } catch (const std::exception&) { // the vault is locked: this frame is lost
    co_return false;
  }
  line += "\n";
  // Taken before the line is moved into the write. After whole lines of 100 and 250 bytes
  // m_fileLength is 350, and a failed write that left 40 more is cut back to 350.
  const std::size_t size = line.size();
  GError* error = nullptr;
  if (co_await writeAll(m_file, std::move(line), &error)) {
    m_fileLength += size;
    co_return true;
  }
  g_debug("A recording frame could not be written: %s", error->message);
  g_error_free(error);
  // What part of the line went out is cut off again, so that the next frame starts a line.
  if (::truncate(m_path.c_str(), static_cast<off_t>(m_fileLength)) != 0) m_file = {};
  co_return false;
}

} // namespace vesk
