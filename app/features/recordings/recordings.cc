/*
 * Manages the recording files of one folder, where a file's name without its extension is the
 * recording's id. Starting and deleting raise a change counter. Listing reads just the first frame
 * of each file, while playback and export go through RecordingEvents, which hands out one output
 * event at a time. An export is written to a temporary file beside its target and renamed at the
 * end. The folder is made on demand before a recording starts and before the files are gathered.
 */
#include "app/features/recordings/recordings.h"

#include "app/core/async/gio_call.h"
#include "app/core/failure.h"
#include "app/core/uuid.h"
#include "app/features/recordings/recording_format.h"
#include "app/features/recordings/recording_reader.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace vesk {
namespace {

// The sizes a recording may ask its player for: a damaged or hostile header cannot make the
// emulator take more than a large screen.
constexpr int kMostColumns = 1000;
constexpr int kMostRows = 500;

// How much of an export is gathered before it is written.
constexpr std::size_t kExportPiece = 256 * 1024;

// The name must be longer than the extension, so a file called just like the extension, which
// would give an empty id, is not a recording.
bool isRecordingFile(std::string_view name) {
  return name.size() > kRecordingExtension.size() && name.ends_with(kRecordingExtension);
}

// The whole number a header holds at key, or none.
std::optional<std::int64_t> wholeNumber(const Json& header, const char* key) {
  const auto found = header.find(key);
  if (found == header.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  // The cast to an integer is undefined for NaN, infinity and values out of range, so these give
  // none. Up to 1e15 a double still holds whole numbers exactly. A fraction is cut toward zero:
  // 80.9 gives 80.
  if (!std::isfinite(value) || std::fabs(value) > 1e15) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(value));
}

std::string textAt(const Json& object, const char* key, std::string fallback) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// Builds the list entry from a header without ever failing: a missing field or one of the wrong
// type takes its default, and a header that is not an object leaves the title "Session" and 80 x
// 24.
RecordingInfo infoOf(const Json& header, std::string id, std::string path, std::uint64_t bytes) {
  RecordingInfo info{.id = std::move(id), .path = std::move(path), .bytes = bytes};
  if (!header.is_object()) return info;
  info.title = textAt(header, "title", info.title);
  if (const auto vesk = header.find("vesk"); vesk != header.end() && vesk->is_object()) {
    info.subtitle = textAt(*vesk, "subtitle", "");
  }
  info.startedAt = wholeNumber(header, "timestamp").value_or(0);
  // Clamped as a 64-bit number before it is narrowed to int, so a huge value cannot wrap around:
  // 5000 columns become 1000, and 0 or less becomes 1.
  info.width = static_cast<int>(
      std::clamp<std::int64_t>(wholeNumber(header, "width").value_or(80), 1, kMostColumns));
  info.height = static_cast<int>(
      std::clamp<std::int64_t>(wholeNumber(header, "height").value_or(24), 1, kMostRows));
  return info;
}

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A file written beside the path it is for, which takes that path only once it is whole: an
// export that fails or is given up midway leaves what was there before, and nothing of itself.
class WholeFile {
public:
  explicit WholeFile(const std::string& path) : m_path(path) {
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* name = g_path_get_basename(path.c_str());
    // The part file lies in the target's own folder because a rename does not work across file
    // systems. The new UUID keeps two exports to the same path from writing into one file.
    m_part = std::string(folder) + "/." + name + "." + newUuid() + ".part";
    g_free(name);
    g_free(folder);
  }
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  // Runs on every way out, an exception included, and removes the part file unless place() has
  // already renamed it.
  ~WholeFile() {
    if (!m_placed) g_unlink(m_part.c_str());
  }

  const std::string& part() const { return m_part; }
  // Puts the whole file in its place. StorageFailure when it cannot.
  void place() {
    if (g_rename(m_part.c_str(), m_path.c_str()) != 0) {
      throw StorageFailure("The recording could not be exported.", std::strerror(errno));
    }
    // Set after the rename has succeeded, so that a failed one still has its part file removed.
    m_placed = true;
  }

private:
  std::string m_path;
  std::string m_part;
  bool m_placed = false;
};

Task<void> deleteFile(std::string path) {
  const ObjectPtr<GFile> file = ObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  auto remove = [file](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_file_delete_async(file.get(), G_PRIORITY_DEFAULT, cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(remove));
  GError* error = nullptr;
  if (g_file_delete_finish(file.get(), result.get(), &error)) co_return;
  // A file that is already gone counts as deleted, so deleting the same recording twice is no
  // failure.
  const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
  const std::string detail = error->message;
  g_error_free(error);
  if (!gone) throw StorageFailure("Vesk could not remove a file on this device.", detail);
}

} // namespace

Recordings::Recordings(VaultRepository& vault, std::string folder)
    : m_vault(vault), m_folder(std::move(folder)) {}

void Recordings::ensureFolder() const {
  // An existing folder counts as success, so this can run before every use. A folder made here is
  // open to its owner alone (0700).
  if (g_mkdir_with_parents(m_folder.c_str(), 0700) != 0) {
    throw StorageFailure("Vesk could not create its recordings folder on this device.",
                         m_folder + ": " + std::strerror(errno));
  }
}

void Recordings::changed() { m_changes.set(m_changes.value() + 1); }

std::shared_ptr<SessionRecorder>
Recordings::start(int width, int height, const std::string& subtitle, const std::string& title) {
  if (m_vault.state().value().status != VaultStatus::unlocked) return nullptr;
  ensureFolder();
  std::string id = newUuid();
  std::string path = m_folder + "/" + id + std::string(kRecordingExtension);
  // The recorder is handed a callback that holds a plain pointer to this object, so this object
  // must outlive any call of it.
  return std::make_shared<SessionRecorder>(
      m_vault, std::move(path), std::move(id),
      recordingHeader(width, height, nowSeconds(), title, subtitle), [this] { changed(); });
}

std::vector<std::string> Recordings::recordingFiles() const {
  ensureFolder();
  GError* error = nullptr;
  GDir* folder = g_dir_open(m_folder.c_str(), 0, &error);
  if (!folder) {
    const std::string detail = error->message;
    g_error_free(error);
    throw StorageFailure("Vesk could not read its recordings folder on this device.", detail);
  }
  std::vector<std::string> paths;
  while (const char* name = g_dir_read_name(folder)) {
    // The name belongs to the open folder and lasts only until the next read, so it is copied into
    // a path at once.
    if (isRecordingFile(name)) paths.push_back(m_folder + "/" + name);
  }
  g_dir_close(folder);
  return paths;
}

Task<std::vector<RecordingInfo>> Recordings::list() {
  // The paths are gathered before the first wait, so a recording started while the headers are
  // read does not appear in this result.
  std::vector<std::string> paths = recordingFiles();
  std::vector<RecordingInfo> found;
  for (std::string& path : paths) {
    // Skips the folder and the "/" after it. What remains without the extension is the id, which
    // is part of every frame's context, so a renamed file no longer opens and is left out.
    const std::string name = path.substr(m_folder.size() + 1);
    std::string id = name.substr(0, name.size() - kRecordingExtension.size());
    try {
      RecordingReader reader(m_vault, path, id);
      const std::optional<Json> header = co_await reader.next();
      GStatBuf status{};
      // The file may have been deleted while its header was read. It then has no size and is left
      // out as well.
      if (!header || g_stat(path.c_str(), &status) != 0) continue;
      found.push_back(infoOf(*header, std::move(id), std::move(path),
                             static_cast<std::uint64_t>(status.st_size)));
    } catch (const Failure& failure) { // unreadable, or the vault locked meanwhile: left out
      g_debug("A recording was left out of the list: %s", failure.detail().c_str());
    }
  }
  // Newest first. Recordings of the same second keep the order in which the folder gave them, and
  // one without a timestamp counts as 0 and so comes after those with a later start.
  std::stable_sort(found.begin(), found.end(), [](const RecordingInfo& a, const RecordingInfo& b) {
    return a.startedAt > b.startedAt;
  });
  co_return found;
}

std::shared_ptr<RecordingEvents> Recordings::openEvents(const RecordingInfo& info) {
  return std::make_shared<RecordingEvents>(m_vault, info.path, info.id);
}

Task<std::vector<OutputEvent>> Recordings::events(RecordingInfo info) {
  RecordingEvents reader(m_vault, info.path, info.id);
  std::vector<OutputEvent> events;
  while (std::optional<OutputEvent> event = co_await reader.next()) {
    events.push_back(std::move(*event));
  }
  co_return events;
}

Task<void> Recordings::exportCast(RecordingInfo info, std::string path) {
  // Declared first and so destroyed last: the stream is released before a part file that was not
  // placed is removed. A failure while reading the events leaves this way too.
  WholeFile target(path);
  GError* error = nullptr;
  auto file = ObjectPtr<GFile>::adopt(g_file_new_for_path(target.part().c_str()));
  const ObjectPtr<GOutputStream> to = co_await replaceFile(std::move(file), &error);
  bool written = static_cast<bool>(to);
  const Json header{{"version", 2},
                    {"width", info.width},
                    {"height", info.height},
                    {"timestamp", info.startedAt},
                    {"title", info.title}};
  std::string lines = header.dump() + "\n";
  RecordingEvents reader(m_vault, info.path, info.id);
  // Gathers lines until they reach kExportPiece or the events end. The last pass writes whatever
  // is left, so a recording without events still gives a file with the header line alone.
  while (written) {
    const std::optional<OutputEvent> event = co_await reader.next();
    if (event) lines += Json::array({event->time, "o", event->text}).dump() + "\n";
    // Written a piece at a time, so that neither a recording nor its export is whole in memory.
    if (!event || lines.size() >= kExportPiece) {
      // Leaves lines empty for the next piece while the write owns the text it was given.
      std::string piece = std::exchange(lines, std::string());
      written = co_await writeAll(to, std::move(piece), &error);
    }
    if (!event) break;
  }
  // Closing can still report a write error, so the file takes its place only after the close has
  // succeeded.
  if (written) written = co_await closeStream(to, &error);
  if (written) {
    target.place();
    co_return;
  }
  const std::string detail = error ? error->message : "";
  if (error) g_error_free(error);
  throw StorageFailure("The recording could not be exported.", detail);
}

Task<void> Recordings::deleteRecording(RecordingInfo info) {
  // A failure here leaves the method, and the change counter stays as it was.
  co_await deleteFile(info.path);
  changed();
}

// Tries every file even when some fail, then throws the last failure. The counter goes up before
// that, since other files may be gone and a list must load again.
Task<void> Recordings::deleteAll() {
  std::vector<std::string> paths = recordingFiles();
  std::exception_ptr failure;
  for (std::string& path : paths) {
    try {
      co_await deleteFile(std::move(path));
    } catch (const StorageFailure&) { // the others still go
      failure = std::current_exception();
    }
  }
  changed();
  if (failure) std::rethrow_exception(failure);
}

} // namespace vesk
