/*
 * Turns a sealed recording file into JSON frames, one per call of next(). That call takes a line
 * from nextLine(), which reads the file in pieces into a buffer, and has the vault open it under a
 * context made from the recording's id and the line's index. The buffer, its two offsets, the
 * index and the end flag carry over between calls, so calls must follow one another and not
 * overlap.
 */
#include "app/features/recordings/recording_reader.h"

#include "app/core/async/gio_call.h"
#include "app/core/failure.h"
#include "app/core/trimmed.h"
#include "app/features/recordings/recording_format.h"

namespace vesk {
namespace {

constexpr std::size_t kReadSize = 256 * 1024;
// The first read is small: a list needs only the header, a line of a few hundred bytes.
constexpr std::size_t kFirstReadSize = 4096;

[[noreturn]] void failReading(GError* error) {
  std::string detail = error ? error->message : "";
  if (error) g_error_free(error);
  throw StorageFailure("The recording could not be read.", detail);
}

} // namespace

RecordingReader::RecordingReader(VaultRepository& vault, std::string path, std::string id)
    : m_vault(vault), m_path(std::move(path)), m_id(std::move(id)) {}

Task<std::optional<std::string>> RecordingReader::nextLine() {
  if (!m_stream && !m_ended) {
    const ObjectPtr<GFile> file = ObjectPtr<GFile>::adopt(g_file_new_for_path(m_path.c_str()));
    auto open = [file](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
      g_file_read_async(file.get(), G_PRIORITY_DEFAULT, cancellable, callback, data);
    };
    ObjectPtr<GAsyncResult> opened = co_await gioCall(std::move(open));
    GError* error = nullptr;
    m_stream = ObjectPtr<GInputStream>::adopt(
        G_INPUT_STREAM(g_file_read_finish(file.get(), opened.get(), &error)));
    if (!m_stream) failReading(error);
  }
  while (true) {
    const std::size_t newline = m_buffer.find('\n', m_searched);
    if (newline != std::string::npos) {
      // m_searched may lie well past m_lineStart when a line arrived over several reads, so the
      // line is cut from m_lineStart.
      std::string line = m_buffer.substr(m_lineStart, newline - m_lineStart);
      m_lineStart = m_searched = newline + 1;
      co_return line;
    }
    // What earlier lines took goes once per read, not once per line.
    m_buffer.erase(0, m_lineStart);
    m_lineStart = 0;
    // Bytes already searched are not searched again: after 4096 bytes without a newline, the next
    // search starts at 4096.
    m_searched = m_buffer.size();
    if (m_buffer.size() > kMostFrameLine) co_return std::nullopt;
    if (m_ended) {
      if (m_buffer.empty()) co_return std::nullopt;
      // The last line has no newline. Taking it empties the buffer, so the next call finds nothing
      // left and returns none.
      m_searched = 0;
      co_return std::exchange(m_buffer, std::string());
    }
    GError* error = nullptr;
    const std::size_t most = m_index == 0 ? kFirstReadSize : kReadSize;
    std::string piece = co_await readSome(m_stream, most, &error);
    if (error) failReading(error);
    if (piece.empty()) m_ended = true;
    m_buffer += piece;
  }
}

Task<std::optional<Json>> RecordingReader::next() {
  while (std::optional<std::string> line = co_await nextLine()) {
    const std::size_t index = m_index++;
    if (index > 0 && trimmed(*line).empty()) continue;
    std::optional<Json> frame = m_vault.openLocal(*line, frameContext(m_id, index));
    if (!frame) break;
    co_return frame;
  }
  // With the end flag set and the buffer empty, later calls return none without reading on.
  m_ended = true;
  m_buffer.clear();
  m_lineStart = m_searched = 0;
  co_return std::nullopt;
}

} // namespace vesk
