#pragma once

#include "app/core/async/task.h"
#include "app/core/ssh/sftp_client.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// A file opened on the server. Closing waits for the server's answer; a file dropped while
// open is closed without waiting.
class SftpFile {
public:
  SftpFile(std::shared_ptr<SftpClient> client, std::string handle);
  ~SftpFile();
  SftpFile(const SftpFile&) = delete;
  SftpFile& operator=(const SftpFile&) = delete;

  SftpClient& client() { return *m_client; }
  const std::string& handle() const { return m_handle; }

  Task<void> close();

private:
  std::shared_ptr<SftpClient> m_client;
  std::string m_handle;
  bool m_open = true;
};

// Reads a file from its start as a stream of chunks in file order, with up to 64 read requests
// in flight (starting with one and adding one per answer, so a small file costs no more than
// it needs). The file must outlive the reader.
class SftpReader {
public:
  explicit SftpReader(SftpFile& file) : m_file(file) {}
  ~SftpReader();
  SftpReader(const SftpReader&) = delete;
  SftpReader& operator=(const SftpReader&) = delete;

  // The next chunk, or nothing once the file has ended.
  Task<std::optional<std::string>> next();

private:
  struct Request {
    std::uint32_t id;
    std::uint64_t offset;
    std::uint32_t length;
  };
  void ask(std::uint64_t offset, std::uint32_t length, bool first);
  void forgetAll();

  SftpFile& m_file;
  std::deque<Request> m_pending; // in file order
  std::uint64_t m_nextOffset = 0;
  std::size_t m_window = 1;
  bool m_ended = false;
};

// Writes a stream of bytes to a file from its start, with up to 64 write requests awaiting
// their answers. onProgress hears the number of bytes the server has confirmed so far after
// each confirmation. The file must outlive the writer.
class SftpWriter {
public:
  SftpWriter(SftpFile& file, std::function<void(std::uint64_t)> onProgress)
      : m_file(file), m_onProgress(std::move(onProgress)) {}
  ~SftpWriter();
  SftpWriter(const SftpWriter&) = delete;
  SftpWriter& operator=(const SftpWriter&) = delete;

  // Queues bytes; waits only while the most requests are in flight.
  Task<void> write(std::string bytes);
  // Waits until the server has confirmed every write.
  Task<void> finish();

private:
  struct Request {
    std::uint32_t id;
    std::uint32_t length;
  };
  Task<void> settleOldest();

  SftpFile& m_file;
  std::function<void(std::uint64_t)> m_onProgress;
  std::deque<Request> m_pending;
  std::uint64_t m_offset = 0;
  std::uint64_t m_confirmed = 0;
};

} // namespace vesk
