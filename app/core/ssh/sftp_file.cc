/*
 * Streams file contents over SftpClient by keeping several requests in flight and settling them
 * oldest first. The reader asks for consecutive stretches ahead of need and hands out the answers
 * in file order; the writer cuts its input into pieces and collects the confirmations later. Both
 * hold a queue of request ids and, when dropped, forget the ones left, so that late answers do not
 * pile up in the client.
 */
#include "app/core/ssh/sftp_file.h"

#include "app/core/ssh/ssh_wire_reader.h"

namespace vesk {

namespace {

constexpr std::size_t kMostInFlight = 64;

std::string handleFields(const std::string& handle, std::uint64_t offset) {
  std::string fields;
  sftp::appendString(fields, handle);
  sftp::appendUint64(fields, offset);
  return fields;
}

} // namespace

SftpFile::SftpFile(std::shared_ptr<SftpClient> client, std::string handle)
    : m_client(std::move(client)), m_handle(std::move(handle)) {}

SftpFile::~SftpFile() {
  if (!m_open) return;
  std::string fields;
  sftp::appendString(fields, m_handle);
  m_client->forget(m_client->send(sftp::kClose, fields));
}

Task<void> SftpFile::close() {
  if (!m_open) co_return;
  // Cleared before the request goes out, so the destructor does not send a second close even when
  // the server's answer raises an error.
  m_open = false;
  std::string fields;
  sftp::appendString(fields, m_handle);
  const std::uint32_t id = m_client->send(sftp::kClose, fields);
  co_await m_client->expectOk(id);
}

SftpReader::~SftpReader() { forgetAll(); }

void SftpReader::forgetAll() {
  for (const Request& request : m_pending) m_file.client().forget(request.id);
  m_pending.clear();
}

// first: the request goes before all others (the rest of a short answer).
void SftpReader::ask(std::uint64_t offset, std::uint32_t length, bool first) {
  std::string fields = handleFields(m_file.handle(), offset);
  sftp::appendUint32(fields, length);
  const Request request{m_file.client().send(sftp::kRead, fields), offset, length};
  // If 32768 bytes asked for at offset 0 bring only 10000, the rest is requested as 22768 bytes at
  // 10000. At the front of the queue it is the next one awaited, which keeps the chunks in file
  // order.
  if (first) {
    m_pending.push_front(request);
  } else {
    m_pending.push_back(request);
  }
}

Task<std::optional<std::string>> SftpReader::next() {
  while (!m_ended) {
    const std::uint32_t length = m_file.client().readLength();
    // The window starts at 1 and grows per answer: the first call sends one request, the second
    // two, and the third tops up the one left to three.
    while (m_pending.size() < m_window) {
      ask(m_nextOffset, length, false);
      m_nextOffset += length;
    }
    const Request request = m_pending.front();
    m_pending.pop_front();
    SftpReply answer = co_await m_file.client().reply(request.id);
    m_window = std::min(m_window + 1, kMostInFlight);
    if (answer.type == sftp::kData) {
      const std::optional<std::uint32_t> size = sftp::readerOf(answer).uint32();
      // The body is a four-byte count and then exactly that much data. Zero bytes are refused
      // because the file's end comes as a status instead.
      if (!size || *size == 0 || *size > request.length || answer.body.size() != 4 + *size) {
        throw sftp::malformedReply();
      }
      // A short answer: the rest of that stretch is asked for again, ahead of the others.
      if (*size < request.length) ask(request.offset + *size, request.length - *size, true);
      answer.body.erase(0, 4);
      co_return std::move(answer.body);
    }
    // The end of the file, or a failure: either way nothing after it is wanted.
    m_ended = true;
    // Requests past this point are dropped. With m_ended set, later calls return nothing, even
    // after an error.
    forgetAll();
    if (!sftp::isEnd(answer)) throw sftp::errorOf(answer);
  }
  co_return std::nullopt;
}

SftpWriter::~SftpWriter() {
  for (const Request& request : m_pending) m_file.client().forget(request.id);
}

Task<void> SftpWriter::write(std::string bytes) {
  const std::size_t largest = m_file.client().writeLength();
  // With a write length of 32768, 70000 bytes go out as 32768, 32768 and 4464. Empty input sends
  // nothing.
  for (std::size_t at = 0; at < bytes.size(); at += largest) {
    while (m_pending.size() >= kMostInFlight) co_await settleOldest();
    const std::string_view piece = std::string_view(bytes).substr(at, largest);
    std::string fields = handleFields(m_file.handle(), m_offset);
    sftp::appendUint32(fields, static_cast<std::uint32_t>(piece.size()));
    const std::uint32_t id = m_file.client().send(sftp::kWrite, fields, piece);
    m_pending.push_back(Request{id, static_cast<std::uint32_t>(piece.size())});
    m_offset += piece.size();
  }
}

Task<void> SftpWriter::finish() {
  while (!m_pending.empty()) co_await settleOldest();
}

Task<void> SftpWriter::settleOldest() {
  const Request request = m_pending.front();
  m_pending.pop_front();
  // A refused write raises its error here, which may be during a later write() or only in
  // finish(); call finish() before relying on the data being stored.
  co_await m_file.client().expectOk(request.id);
  m_confirmed += request.length;
  if (m_onProgress) m_onProgress(m_confirmed);
}

} // namespace vesk
