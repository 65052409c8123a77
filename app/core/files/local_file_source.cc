/*
 * Serves the local disk as a file source by wrapping GIO's asynchronous calls in coroutine tasks.
 * An operation typically makes a GFile from a path, gives gioCall a lambda that starts the work,
 * awaits the result and passes it to the matching finish function. That function yields a value or
 * a GError, which fail() frees and raises as a FileOpFailure. Reading hands out a LocalReadStream
 * that the caller drains with next(); writing pulls from such a stream until it ends, then closes
 * the output.
 */
#include "app/core/files/local_file_source.h"

#include "app/core/async/gio_call.h"
#include "app/core/failure.h"
#include "app/core/home_folder.h"
#include "app/core/object_ptr.h"
#include "app/core/sentence.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <memory>

namespace vesk {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr int kBatch = 200; // entries asked of a folder at a time
// GIO is asked only for the attributes named here, so whatever entryOf and fileEntry read must be
// in this list.
constexpr char kAttributes[] = "standard::name,standard::type,standard::size,time::modified";

// Adopted because g_file_new_for_path returns a reference the caller owns. It does no I/O, so a
// path where nothing exists yet is fine.
ObjectPtr<GFile> fileAt(const std::string& path) {
  return ObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
}

// An entry at path from its status.
FileEntry entryOf(GFileInfo* info, std::string path) {
  const GFileType type = g_file_info_get_file_type(info);
  FileEntry entry{.name = g_file_info_get_name(info),
                  .path = std::move(path),
                  .isDirectory = type == G_FILE_TYPE_DIRECTORY};
  // Only a regular file gets a size; for a folder the system's number is not the length of its
  // contents.
  if (type == G_FILE_TYPE_REGULAR) entry.size = g_file_info_get_size(info);
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_MODIFIED)) {
    entry.modified = std::chrono::sys_seconds(std::chrono::seconds(
        g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED)));
  }
  return entry;
}

// Takes the error of a finished call: a FileOpFailure with the system's text, or fallback.
[[noreturn]] void fail(GError* error, const char* fallback) {
  // Copied before the error is freed, since the message belongs to it. A null error, or a null or
  // empty message, leaves text empty and so selects fallback.
  const std::string text = error && error->message && *error->message ? error->message : "";
  if (error) g_error_free(error);
  throw FileOpFailure(text.empty() ? fallback : asSentence(text));
}

// Hands out an open file chunk by chunk. m_stream is also the state: once it is dropped, at the
// end or on an error, next() answers nullopt without reading.
class LocalReadStream final : public ByteStream {
public:
  explicit LocalReadStream(ObjectPtr<GInputStream> stream) : m_stream(std::move(stream)) {}

  Task<std::optional<std::string>> next() override {
    if (!m_stream) co_return std::nullopt;
    GError* error = nullptr;
    std::string bytes = co_await readSome(m_stream, kChunk, &error);
    if (error) {
      m_stream = {};
      fail(error, "That file could not be read.");
    }
    std::optional<std::string> chunk;
    // An empty read marks the end of the file, so next() never gives an empty chunk.
    if (!bytes.empty()) chunk = std::move(bytes);
    if (!chunk) m_stream = {}; // the end: the file closes with its stream
    co_return chunk;
  }

private:
  ObjectPtr<GInputStream> m_stream;
};

// A close can report an error that the writes before it did not, so its failure is raised like
// theirs.
Task<void> closeOutput(ObjectPtr<GOutputStream> stream) {
  GError* error = nullptr;
  if (!co_await closeStream(std::move(stream), &error)) {
    fail(error, "That file could not be written.");
  }
}

// Moves an entry in one rename, never by copying, links as they are; answers the failure, or
// none.
Task<GError*> moveEntry(std::string from, std::string to, GFileCopyFlags flags) {
  ObjectPtr<GFile> source = fileAt(from);
  ObjectPtr<GFile> target = fileAt(to);
  // Without the no-fallback flag, GIO would copy and then delete when the two paths lie on
  // different file systems; with it, such a move comes back as an error.
  const auto all =
      GFileCopyFlags(flags | G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_NO_FALLBACK_FOR_MOVE);
  auto move = [source, target, all](GCancellable* cancellable, GAsyncReadyCallback callback,
                                    gpointer data) {
    g_file_move_async(source.get(), target.get(), all, G_PRIORITY_DEFAULT, cancellable, nullptr,
                      nullptr, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(move));
  GError* error = nullptr;
  // The error goes to the caller, who must free it.
  g_file_move_finish(source.get(), result.get(), &error);
  co_return error;
}

} // namespace

Task<std::string> LocalFileSource::home() {
  if (std::optional<std::string> home = homeFolder()) co_return std::move(*home);
  gchar* current = g_get_current_dir();
  const std::string folder = current;
  g_free(current);
  co_return folder;
}

Task<std::vector<FileEntry>> LocalFileSource::list(std::string path) {
  // A relative path would name a folder of the process's own.
  if (!g_path_is_absolute(path.c_str())) throw FileOpFailure("There is no folder at " + path + ".");
  ObjectPtr<GFile> folder = fileAt(path);
  // Each entry's status with links followed: a link shows as what it points to.
  auto open = [folder](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_file_enumerate_children_async(folder.get(), kAttributes, G_FILE_QUERY_INFO_NONE,
                                    G_PRIORITY_DEFAULT, cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> opened = co_await gioCall(std::move(open));
  GError* error = nullptr;
  auto children = ObjectPtr<GFileEnumerator>::adopt(
      g_file_enumerate_children_finish(folder.get(), opened.get(), &error));
  if (!children) {
    // A missing folder and a path that is no folder get the same sentence; other errors keep the
    // system's text. fail() is not called here, so the error is freed by hand.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_DIRECTORY)) {
      g_error_free(error);
      throw FileOpFailure("There is no folder at " + path + ".");
    }
    fail(error, "That folder could not be read.");
  }
  std::vector<FileEntry> entries;
  // At the root parentOf leads back to the root itself, so no parent entry is added there.
  if (parentOf(path) != path) {
    entries.push_back(FileEntry{.name = "..", .path = parentOf(path), .isDirectory = true});
  }
  // The parent entry does not count against the limit: with it present, most is 1 +
  // kMostListedEntries.
  const std::size_t most = entries.size() + kMostListedEntries;
  while (entries.size() < most) {
    auto more = [children](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
      g_file_enumerator_next_files_async(children.get(), kBatch, G_PRIORITY_DEFAULT, cancellable,
                                         callback, data);
    };
    ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(more));
    GList* batch = g_file_enumerator_next_files_finish(children.get(), result.get(), &error);
    // A null batch without an error is the end of the folder; with an error, the entries gathered
    // so far are dropped and the listing fails.
    if (!batch) {
      if (error) fail(error, "That folder could not be read.");
      break;
    }
    // A batch may run past the limit, so the limit is tested for each entry too; the rest of the
    // batch is only freed.
    for (GList* item = batch; item && entries.size() < most; item = item->next) {
      GFileInfo* info = G_FILE_INFO(item->data);
      entries.push_back(entryOf(info, joinPath(path, g_file_info_get_name(info))));
    }
    g_list_free_full(batch, g_object_unref);
  }
  co_return entries;
}

Task<std::optional<FileEntry>> LocalFileSource::fileEntry(std::string path) {
  ObjectPtr<GFile> file = fileAt(path);
  auto query = [file](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_file_query_info_async(file.get(), kAttributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                            cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(query));
  GError* error = nullptr;
  auto info =
      ObjectPtr<GFileInfo>::adopt(g_file_query_info_finish(file.get(), result.get(), &error));
  // A failed query is not raised here: the error is freed and the caller gets nothing.
  if (!info) {
    g_error_free(error);
    co_return std::nullopt;
  }
  // The type is that of a link's target, so a link to a regular file passes and a link to a folder
  // does not.
  if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) co_return std::nullopt;
  co_return entryOf(info.get(), path);
}

Task<std::unique_ptr<ByteStream>> LocalFileSource::read(std::string path) {
  ObjectPtr<GFile> file = fileAt(path);
  auto open = [file](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_file_read_async(file.get(), G_PRIORITY_DEFAULT, cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(open));
  GError* error = nullptr;
  auto stream = ObjectPtr<GInputStream>::adopt(
      G_INPUT_STREAM(g_file_read_finish(file.get(), result.get(), &error)));
  // Only a failure to open is raised here; a later read error comes out of the stream's next().
  if (!stream) fail(error, "That file could not be read.");
  co_return std::make_unique<LocalReadStream>(std::move(stream));
}

Task<void> LocalFileSource::write(std::string path, ByteStream& bytes,
                                  std::function<void(std::uint64_t)> onProgress) {
  GError* error = nullptr;
  ObjectPtr<GFile> file = fileAt(path);
  ObjectPtr<GOutputStream> stream = co_await replaceFile(std::move(file), &error);
  if (!stream) fail(error, "That file could not be written.");
  std::uint64_t written = 0;
  // A catch handler may not contain co_await, so the exception is kept here while the file is
  // closed and thrown again afterwards.
  std::exception_ptr failure;
  try {
    while (std::optional<std::string> chunk = co_await bytes.next()) {
      // Taken now because the chunk is moved away in the next step.
      const std::size_t size = chunk->size();
      if (!co_await writeAll(stream, std::move(*chunk), &error)) {
        fail(error, "That file could not be written.");
      }
      written += size;
      // The running total, not the chunk's size: chunks of 100 and 50 bytes report 100, then 150.
      if (onProgress) onProgress(written);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The file is closed also when the stream failed.
  std::exception_ptr closing;
  try {
    co_await closeOutput(stream);
  } catch (...) {
    closing = std::current_exception();
  }
  // The transfer's own failure goes first, as it tells why the work stopped; a close error is
  // raised only when everything before it succeeded.
  if (failure) std::rethrow_exception(failure);
  if (closing) std::rethrow_exception(closing);
}

Task<void> LocalFileSource::rename(std::string from, std::string to) {
  // Without the overwrite flag GIO refuses when an entry already exists at the new path, and that
  // entry stays.
  if (GError* error = co_await moveEntry(from, to, G_FILE_COPY_NONE)) {
    fail(error, "That could not be renamed.");
  }
}

// One rename(2): the old file stays whole until the new one takes its place.
Task<void> LocalFileSource::replace(std::string from, std::string to) {
  // Held across the wait below, freed also if the task is cancelled there.
  std::unique_ptr<GError, void (*)(GError*)> error(
      co_await moveEntry(from, to, G_FILE_COPY_OVERWRITE), g_error_free);
  if (!error) co_return;
  // For "/tmp/a.part" the last slash is at 4, so the name is "a.part". Without a slash, npos + 1
  // wraps to 0 and the whole string is the name.
  FileEntry moved{.name = from.substr(from.rfind('/') + 1), .path = from};
  // A failure of this clean-up is swallowed, so the caller learns why the move failed.
  try {
    co_await deleteEntry(std::move(moved)); // the file at to is as it was
  } catch (const FileOpFailure&) {
  }
  // fail() frees the error, so ownership must be released to it; otherwise it would be freed
  // twice.
  fail(error.release(), "That file could not be written.");
}

// A direct call, not a task, and its result is not checked: a file already gone passes silently.
void LocalFileSource::abandon(const std::string& path) { g_unlink(path.c_str()); }

// Only the entry's path is used. GIO does not delete recursively, so a folder that still has
// entries raises a failure and stays.
Task<void> LocalFileSource::deleteEntry(FileEntry entry) {
  ObjectPtr<GFile> file = fileAt(entry.path);
  auto remove = [file](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_file_delete_async(file.get(), G_PRIORITY_DEFAULT, cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(remove));
  GError* error = nullptr;
  if (!g_file_delete_finish(file.get(), result.get(), &error)) {
    fail(error, "That could not be deleted.");
  }
}

// Makes one level only: a missing parent, or an entry already at path, is a failure.
Task<void> LocalFileSource::makeDirectory(std::string path) {
  ObjectPtr<GFile> folder = fileAt(path);
  auto make = [folder](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_file_make_directory_async(folder.get(), G_PRIORITY_DEFAULT, cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(make));
  GError* error = nullptr;
  if (!g_file_make_directory_finish(folder.get(), result.get(), &error)) {
    fail(error, "The folder could not be created.");
  }
}

} // namespace vesk
