#pragma once

#include "app/core/failure.h"
#include "app/core/files/file_source.h"
#include "app/core/ssh/sftp_client.h"

#include <memory>
#include <string>

namespace vesk {

// A host's files through the session's SFTP client; the session's title is its label.
class SftpFileSource final : public FileSource {
public:
  SftpFileSource(std::shared_ptr<SftpClient> client, std::string title);

  std::string label() const override { return m_label; }
  Task<std::vector<FileEntry>> list(std::string path) override;
  Task<std::string> home() override;
  Task<std::unique_ptr<ByteStream>> read(std::string path) override;
  Task<void> write(std::string path, ByteStream& bytes,
                   std::function<void(std::uint64_t)> onProgress) override;
  Task<void> rename(std::string from, std::string to) override;
  Task<void> replace(std::string from, std::string to) override;
  Task<void> deleteEntry(FileEntry entry) override;
  Task<void> makeDirectory(std::string path) override;
  // Asks the server to remove the file, after what is already on its way (the cut-off write's
  // close), without waiting for the answer.
  void abandon(const std::string& path) override;

private:
  std::shared_ptr<SftpClient> m_client;
  std::string m_label;
};

// The sentence for a failed SFTP operation.
FileOpFailure fileFailureOf(const SftpError& error);

// Runs task, turning an SFTP failure into a FileOpFailure.
template <typename T> Task<T> withFileFailures(Task<T> task) {
  try {
    co_return co_await std::move(task);
  } catch (const SftpError& error) {
    throw fileFailureOf(error);
  }
}

} // namespace vesk
