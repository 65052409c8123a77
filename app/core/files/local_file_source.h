#pragma once

#include "app/core/files/file_source.h"

#include <string>

namespace vesk {

// This device's files, through GIO: listing, reading, writing and every change run without
// blocking the loop.
class LocalFileSource final : public FileSource {
public:
  std::string label() const override { return "This device"; }
  Task<std::vector<FileEntry>> list(std::string path) override;
  Task<std::string> home() override;
  Task<std::unique_ptr<ByteStream>> read(std::string path) override;
  Task<void> write(std::string path, ByteStream& bytes,
                   std::function<void(std::uint64_t)> onProgress) override;
  Task<void> rename(std::string from, std::string to) override;
  Task<void> replace(std::string from, std::string to) override;
  void abandon(const std::string& path) override;
  Task<void> deleteEntry(FileEntry entry) override;
  Task<void> makeDirectory(std::string path) override;

  // The file at path (links followed), or nothing when no file is there (a folder, or nothing).
  Task<std::optional<FileEntry>> fileEntry(std::string path);
};

} // namespace vesk
