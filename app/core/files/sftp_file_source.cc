#include "app/core/files/sftp_file_source.h"

#include "app/core/async/worker.h"
#include "app/core/ssh/sftp_file.h"

#include <glib.h>

namespace vesk {

namespace {

// A file on the host read as a stream; the file is closed when the stream ends or fails.
class SftpReadStream final : public ByteStream {
public:
  explicit SftpReadStream(std::unique_ptr<SftpFile> file)
      : m_file(std::move(file)), m_reader(std::make_unique<SftpReader>(*m_file)) {}

  Task<std::optional<std::string>> next() override {
    if (!m_file) co_return std::nullopt;
    std::optional<std::string> chunk;
    try {
      chunk = co_await withFileFailures(m_reader->next());
    } catch (...) {
      m_reader.reset();
      m_file.reset(); // closes it without waiting
      throw;
    }
    if (!chunk) {
      m_reader.reset();
      std::unique_ptr<SftpFile> file = std::move(m_file);
      co_await withFileFailures(file->close());
    }
    co_return chunk;
  }

private:
  std::unique_ptr<SftpFile> m_file;
  std::unique_ptr<SftpReader> m_reader;
};

// The server's "." is left out; its ".." becomes the parent entry, first, except at the root,
// where it would lead back to the root itself. A name that is not one plain entry of the folder
// (one with "/" or NUL in it, or empty) is left out too: joined to a folder of this device it
// would lead elsewhere.
std::vector<FileEntry> entriesOf(const std::string& path, const std::vector<SftpName>& names) {
  std::vector<FileEntry> entries;
  if (path != "/") {
    entries.push_back(FileEntry{.name = "..", .path = parentOf(path), .isDirectory = true});
  }
  const std::size_t most = entries.size() + kMostListedEntries;
  for (const SftpName& name : names) {
    if (entries.size() == most) break;
    if (name.name == "." || name.name == "..") continue;
    if (!isPlainName(name.name)) {
      g_debug("The host listed an entry whose name is not a plain file name; it is left out.");
      continue;
    }
    const SftpAttributes& attributes = name.attributes;
    FileEntry entry{.name = name.name,
                    .path = joinPath(path, name.name),
                    .isDirectory = attributes.isDirectory(),
                    .isLink = attributes.isLink()};
    if (attributes.isRegularFile()) entry.size = attributes.size;
    if (attributes.modified)
      entry.modified = std::chrono::sys_seconds(std::chrono::seconds(*attributes.modified));
    entries.push_back(std::move(entry));
  }
  return entries;
}

} // namespace

FileOpFailure fileFailureOf(const SftpError& error) {
  switch (error.status()) {
  case sftp::kNoSuchFile: return FileOpFailure("That file or folder is not there any more.");
  case sftp::kPermissionDenied: return FileOpFailure("The server refused access to that.");
  case sftp::kFailure: return FileOpFailure("The server could not complete that.");
  default:
    return FileOpFailure(error.message().empty() ? "The server refused that." : error.message());
  }
}

SftpFileSource::SftpFileSource(std::shared_ptr<SftpClient> client, std::string title)
    : m_client(std::move(client)), m_label(std::move(title)) {}

Task<std::string> SftpFileSource::home() {
  co_return co_await withFileFailures(m_client->realPath("."));
}

Task<std::vector<FileEntry>> SftpFileSource::list(std::string path) {
  // Room for the server's "." and "..", which are not entries here.
  std::vector<SftpName> names =
      co_await withFileFailures(m_client->list(path, kMostListedEntries + 2));
  // A large folder takes a while to turn into entries: not on the loop. The work is named before
  // the wait: g++ 12 mishandles a lambda made inside the awaited expression.
  auto convert = [path = std::move(path), names = std::move(names)] {
    return entriesOf(path, names);
  };
  co_return co_await onWorkerThread(std::move(convert));
}

Task<std::unique_ptr<ByteStream>> SftpFileSource::read(std::string path) {
  std::unique_ptr<SftpFile> file = co_await withFileFailures(m_client->open(path, sftp::kOpenRead));
  co_return std::make_unique<SftpReadStream>(std::move(file));
}

Task<void> SftpFileSource::write(std::string path, ByteStream& bytes,
                                 std::function<void(std::uint64_t)> onProgress) {
  const std::uint32_t flags = sftp::kOpenWrite | sftp::kOpenCreate | sftp::kOpenTruncate;
  // A failure leaves the file to its destructor, which closes it.
  std::unique_ptr<SftpFile> file = co_await withFileFailures(m_client->open(path, flags));
  {
    SftpWriter writer(*file, std::move(onProgress));
    while (true) {
      std::optional<std::string> chunk = co_await bytes.next();
      if (!chunk) break;
      co_await withFileFailures(writer.write(std::move(*chunk)));
    }
    co_await withFileFailures(writer.finish());
  }
  co_await withFileFailures(file->close());
}

Task<void> SftpFileSource::rename(std::string from, std::string to) {
  co_await withFileFailures(m_client->rename(from, to));
}

// A rename does not replace a file on every server: then the old file goes first, and the
// rename is tried again. Should that fail, the complete file stays where it was written.
Task<void> SftpFileSource::replace(std::string from, std::string to) {
  std::optional<SftpError> refused;
  try {
    co_await m_client->rename(from, to);
  } catch (const SftpError& error) {
    refused = error;
  }
  if (!refused) co_return;
  bool removed = false;
  try {
    co_await m_client->remove(to); // a file only: a folder there stays
    removed = true;
  } catch (const SftpError&) {
  }
  if (!removed) { // the file at to is as it was
    try {
      co_await m_client->remove(from);
    } catch (const SftpError&) {
    }
    throw fileFailureOf(*refused); // the rename's own reason
  }
  co_await withFileFailures(m_client->rename(from, to));
}

Task<void> SftpFileSource::deleteEntry(FileEntry entry) {
  if (entry.isDirectory) {
    co_await withFileFailures(m_client->removeDirectory(entry.path));
  } else {
    co_await withFileFailures(m_client->remove(entry.path));
  }
}

void SftpFileSource::abandon(const std::string& path) { m_client->removeSoon(path); }

Task<void> SftpFileSource::makeDirectory(std::string path) {
  co_await withFileFailures(m_client->makeDirectory(path));
}

} // namespace vesk
