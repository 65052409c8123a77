/*
 * Speaks SFTP over one libssh channel. Each operation builds its request's fields, hands them to
 * send(), which numbers and queues the frame, and awaits reply() with that number. Returning bytes
 * enter through the libssh data callback, where takeFrames() cuts them into frames and files the
 * awaited ones in m_replies; a waiting coroutine looks there once per round of the session. The
 * first failure is kept in m_failure, which stops the intake and ends the waits. The handshake has
 * to finish before other requests are made.
 */
#include "app/core/ssh/sftp_client.h"

#include "app/core/ssh/channel_request.h"
#include "app/core/ssh/sftp_file.h"
#include "app/core/ssh/ssh_wire_reader.h"

#include <algorithm>
#include <exception>

namespace vesk {

namespace {

constexpr char kLost[] = "The connection to the host was lost.";
// Far above what servers send (OpenSSH's largest is 256 KiB); a longer frame is garbage.
constexpr std::uint32_t kLargestFrame = 1024 * 1024;
// OpenSSH's packet limit less room for the request's own fields.
constexpr std::uint64_t kLargestData = 256 * 1024 - 1024;
// The version reply carries no request id; it is filed under this one.
constexpr std::uint32_t kVersionId = 0;

// Needs at least four bytes. The step through uint8_t matters where char is signed: a byte of 0xFF
// would otherwise spread ones over the higher bits. The bytes 00 00 01 02 give 258.
std::uint32_t bigEndian32(std::string_view bytes) {
  return (std::uint32_t(std::uint8_t(bytes[0])) << 24) |
         (std::uint32_t(std::uint8_t(bytes[1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[2])) << 8) | std::uint32_t(std::uint8_t(bytes[3]));
}

std::string pathFields(std::string_view path) {
  std::string fields;
  sftp::appendString(fields, path);
  return fields;
}

// Fields of an empty attribute set: the server applies its defaults.
void appendNoAttributes(std::string& fields) { sftp::appendUint32(fields, 0); }

} // namespace

// The callbacks are in place before the channel is opened, so no early data is missed. libssh
// keeps the pointer to m_callbacks, not a copy, so the object must stay at its address and the
// destructor has to unregister it.
SftpClient::SftpClient(std::unique_ptr<SshChannel> channel) : m_channel(std::move(channel)) {
  m_callbacks.userdata = this;
  m_callbacks.channel_data_function = onData;
  m_callbacks.channel_close_function = onClose;
  ssh_callbacks_init(&m_callbacks);
  ssh_set_channel_callbacks(m_channel->get(), &m_callbacks);
}

SftpClient::~SftpClient() {
  // Freeing the channel closes it.
  if (ssh_channel raw = m_channel->get()) ssh_remove_channel_callbacks(raw, &m_callbacks);
}

Task<std::shared_ptr<SftpClient>> SftpClient::start(std::shared_ptr<SshSession> session) {
  auto channel = std::make_unique<SshChannel>(std::move(session));
  // The constructor is private, out of make_shared's reach. Shared ownership is needed because
  // open() calls shared_from_this().
  std::shared_ptr<SftpClient> client(new SftpClient(std::move(channel)));
  const int opened = co_await untilAnswered(*client->m_channel, [](ssh_channel raw) {
    return ssh_channel_open_session(raw);
  });
  if (opened != SSH_OK) {
    throw SftpError(sftp::kNoConnection, "The server would not open a channel for SFTP.");
  }
  const int subsystem = co_await untilAnswered(*client->m_channel, [](ssh_channel raw) {
    return ssh_channel_request_subsystem(raw, "sftp");
  });
  if (subsystem != SSH_OK) throw SftpError(sftp::kUnsupported, "The server does not offer SFTP.");
  co_await client->handshake();
  // Until here reply() did the flushing itself. The task holds only a plain this, so it does not
  // keep the client alive.
  client->m_work.spawn(client->watch());
  co_return client;
}

Task<void> SftpClient::handshake() {
  std::string init;
  // Built by hand because this frame carries a version where other requests have an id: length 5
  // is one type byte plus the four bytes of the version.
  sftp::appendUint32(init, 5);
  init.push_back(static_cast<char>(sftp::kInit));
  sftp::appendUint32(init, 3);
  m_pending.insert(kVersionId);
  m_outgoing.push_back(std::move(init));
  flush();
  const SftpReply version = co_await reply(kVersionId);
  SshWireReader reader = sftp::readerOf(version);
  const std::optional<std::uint32_t> number = reader.uint32();
  if (version.type != sftp::kVersion || !number) throw sftp::malformedReply();
  if (*number != 3) {
    throw SftpError(sftp::kUnsupported, "The server speaks SFTP version " +
                                            std::to_string(*number) +
                                            ", and only version 3 is supported.");
  }
  // The rest of the version reply is pairs of strings, name and data. The failure check comes
  // before *name is used, since a pair cut short may leave it empty.
  bool statesLimits = false;
  while (reader.offset() < version.body.size()) {
    const std::optional<std::string_view> name = reader.text();
    reader.string(); // the extension's data
    if (reader.failed()) throw sftp::malformedReply();
    statesLimits = statesLimits || *name == "limits@openssh.com";
  }
  if (statesLimits) co_await askLimits();
}

// OpenSSH states how much one read or write may carry; without it, 32 KiB is safe everywhere.
Task<void> SftpClient::askLimits() {
  const std::uint32_t id = send(sftp::kExtended, pathFields("limits@openssh.com"));
  const SftpReply limits = co_await reply(id);
  if (limits.type != sftp::kExtendedReply) co_return; // the request failed: keep the defaults
  SshWireReader reader = sftp::readerOf(limits);
  const std::uint64_t packet = reader.uint64().value_or(0);
  const std::uint64_t read = reader.uint64().value_or(0);
  const std::uint64_t write = reader.uint64().value_or(0);
  if (reader.failed()) throw sftp::malformedReply();
  // The smallest bound wins: with a packet limit of 100000 and a read limit of 200000, largest
  // becomes 98976 and so does m_readLength. A zero leaves the matching default in place. A packet
  // limit of 1024 or less is ignored, which also keeps the subtraction from wrapping.
  std::uint64_t largest = kLargestData;
  if (packet > 1024) largest = std::min(largest, packet - 1024);
  if (read > 0) m_readLength = static_cast<std::uint32_t>(std::min(read, largest));
  if (write > 0) m_writeLength = static_cast<std::uint32_t>(std::min(write, largest));
}

std::uint32_t SftpClient::send(sftp::Packet type, std::string_view fields, std::string_view tail) {
  const std::uint32_t id = m_nextId++;
  if (m_nextId == kVersionId) ++m_nextId;
  std::string frame;
  frame.reserve(9 + fields.size() + tail.size());
  // The length counts what follows it: one type byte, four id bytes, the fields and the tail. The
  // 9 reserved above adds the length's own four bytes.
  sftp::appendUint32(frame, static_cast<std::uint32_t>(5 + fields.size() + tail.size()));
  frame.push_back(static_cast<char>(type));
  sftp::appendUint32(frame, id);
  frame.append(fields);
  frame.append(tail);
  // Listed before anything is sent, since takeFrames() drops an answer whose id is not here.
  m_pending.insert(id);
  m_outgoing.push_back(std::move(frame));
  flush();
  return id;
}

Task<SftpReply> SftpClient::reply(std::uint32_t id) {
  while (true) {
    // A filed answer is handed out before any failure is looked at, so what arrived before the
    // connection broke still counts. Taking it erases it: an id can be awaited only once.
    if (auto found = m_replies.find(id); found != m_replies.end()) {
      SftpReply answer = std::move(found->second);
      m_replies.erase(found);
      co_return answer;
    }
    noticeLostConnection();
    if (m_failure) throw *m_failure;
    flush();
    co_await m_channel->session().nextRound();
  }
}

void SftpClient::forget(std::uint32_t id) {
  m_pending.erase(id);
  m_replies.erase(id);
}

Task<void> SftpClient::expectOk(std::uint32_t id) {
  const SftpReply answer = co_await reply(id);
  SshWireReader reader = sftp::readerOf(answer);
  // A status too short to hold a code also compares unequal to kOk, and errorOf() turns it into a
  // malformed reply.
  if (answer.type != sftp::kStatus || reader.uint32() != sftp::kOk) throw sftp::errorOf(answer);
}

// Sends what the channel's window takes, in order; the rest goes on a later round.
void SftpClient::flush() {
  while (!m_outgoing.empty() && m_channel->get()) {
    // sendSome() leaves the unsent rest in the string. A frame cut short stays at the front, so
    // its remainder goes out before the next frame begins.
    m_channel->sendSome(m_outgoing.front());
    if (!m_outgoing.front().empty()) return;
    m_outgoing.pop_front();
  }
}

// Keeps output moving while nobody awaits a reply (a file closed without waiting), and closes
// the channel once the conversation has failed.
Task<void> SftpClient::watch() {
  while (true) {
    noticeLostConnection();
    if (m_failure) {
      closeChannel();
      co_return;
    }
    flush();
    co_await m_channel->session().nextRound();
  }
}

Task<void> SftpClient::ended() {
  while (true) {
    noticeLostConnection();
    if (m_failure) co_return;
    co_await m_channel->session().nextRound();
  }
}

void SftpClient::close() {
  // Set before the channel closes, so that onClose() finds a failure and leaves this message in
  // place.
  if (!m_failure) fail(sftp::kConnectionLost, "The SFTP session was closed.");
  closeChannel();
}

void SftpClient::closeChannel() {
  if (ssh_channel raw = m_channel->get(); raw && ssh_channel_is_open(raw)) {
    ssh_channel_close(raw);
    m_channel->session().flushSoon();
  }
}

// The session ended under the channel (closed here or the link lost).
void SftpClient::noticeLostConnection() {
  if (!m_failure && (!m_channel->get() || m_channel->session().closed())) {
    fail(sftp::kConnectionLost, kLost);
  }
}

void SftpClient::fail(std::uint32_t status, std::string message) {
  // Callers check m_failure first, so the earliest cause is the one reported. m_replies is left
  // alone: answers already filed can still be collected.
  m_failure.emplace(status, std::move(message));
  m_incoming.clear();
  m_outgoing.clear();
}

int SftpClient::onData(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr,
                       void* self) {
  auto* client = static_cast<SftpClient*>(self);
  // Error output, and data after a failure, is discarded yet still reported as consumed; libssh
  // would otherwise keep the bytes in its buffer.
  if (!isStderr && !client->m_failure) {
    client->m_incoming.append(static_cast<const char*>(data), length);
    client->takeFrames();
  }
  return static_cast<int>(length);
}

void SftpClient::onClose(ssh_session, ssh_channel, void* self) {
  auto* client = static_cast<SftpClient*>(self);
  if (!client->m_failure) client->fail(sftp::kConnectionLost, kLost);
}

// Files every complete frame that has arrived under its request id.
void SftpClient::takeFrames() {
  std::size_t at = 0;
  while (m_incoming.size() - at >= 5) {
    const std::uint32_t length = bigEndian32(std::string_view(m_incoming).substr(at));
    const auto type = static_cast<std::uint8_t>(m_incoming[at + 4]);
    const std::size_t idSize = type == sftp::kVersion ? 0 : 4;
    // Checked before the whole frame is in, so a nonsense length fails at once instead of
    // buffering while the rest is awaited. The lower bound also keeps bodySize from wrapping.
    if (length > kLargestFrame || length < 1 + idSize) {
      fail(sftp::kBadMessage, sftp::malformedReply().message());
      return;
    }
    if (m_incoming.size() - at - 4 < length) break;
    const std::uint32_t id =
        idSize ? bigEndian32(std::string_view(m_incoming).substr(at + 5)) : kVersionId;
    // A frame of length 17 with an id spans 21 bytes: the length at 0, the type at 4, the id at 5
    // and 12 bytes of body from 9. A version frame has no id, so its body starts at 5.
    const std::size_t bodyAt = at + 5 + idSize;
    const std::size_t bodySize = length - 1 - idSize;
    at += 4 + length;
    // The position has already moved on, so a dropped frame is skipped whole. Erasing the id also
    // means that a second answer to it is dropped.
    if (m_pending.erase(id) == 0) continue; // nobody asked, or nobody waits any more
    SftpReply& reply = m_replies[id];
    reply.type = type;
    reply.body.assign(m_incoming, bodyAt, bodySize);
  }
  m_incoming.erase(0, at);
}

Task<std::string> SftpClient::handleFrom(std::uint32_t id) {
  const SftpReply answer = co_await reply(id);
  SshWireReader reader = sftp::readerOf(answer);
  const std::optional<std::string_view> handle = reader.text();
  // For a status, errorOf() gives the server's own reason; for another type, or a handle cut
  // short, it gives a malformed reply.
  if (answer.type != sftp::kHandle || !handle) throw sftp::errorOf(answer);
  co_return std::string(*handle);
}

Task<std::string> SftpClient::realPath(std::string path) {
  const std::uint32_t id = send(sftp::kRealPath, pathFields(path));
  const SftpReply answer = co_await reply(id);
  SshWireReader reader = sftp::readerOf(answer);
  const std::optional<std::uint32_t> count = reader.uint32();
  const std::optional<std::string_view> name = reader.text();
  if (answer.type != sftp::kName || !count || *count < 1 || !name) throw sftp::errorOf(answer);
  co_return std::string(*name);
}

Task<std::vector<SftpName>> SftpClient::list(std::string path, std::size_t most) {
  const std::uint32_t opened = send(sftp::kOpenDir, pathFields(path));
  const std::string handle = co_await handleFrom(opened);
  std::vector<SftpName> entries;
  std::exception_ptr failure;
  // The exception is held back so that the folder's handle is closed on success and failure alike.
  try {
    while (entries.size() < most) {
      const std::uint32_t id = send(sftp::kReadDir, pathFields(handle));
      const SftpReply answer = co_await reply(id);
      if (sftp::isEnd(answer)) break;
      if (answer.type != sftp::kName) throw sftp::errorOf(answer);
      SshWireReader reader = sftp::readerOf(answer);
      const std::uint32_t count = reader.uint32().value_or(0);
      // The limit is tested here too, because one answer can hold more names than are still
      // wanted.
      for (std::uint32_t i = 0; i < count && entries.size() < most; ++i) {
        const std::optional<std::string_view> name = reader.text();
        reader.string(); // the long form, as ls -l would print it
        std::optional<SftpAttributes> attributes = sftp::readAttributes(reader);
        if (!name || !attributes) throw sftp::malformedReply();
        entries.push_back(SftpName{std::string(*name), *attributes});
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing depends on the folder's handle closing: nobody waits for the answer.
  forget(send(sftp::kClose, pathFields(handle)));
  if (failure) std::rethrow_exception(failure);
  co_return entries;
}

Task<SftpAttributes> SftpClient::stat(std::string path) {
  const std::uint32_t id = send(sftp::kStat, pathFields(path));
  const SftpReply answer = co_await reply(id);
  SshWireReader reader = sftp::readerOf(answer);
  std::optional<SftpAttributes> attributes = sftp::readAttributes(reader);
  if (answer.type != sftp::kAttributes || !attributes) throw sftp::errorOf(answer);
  co_return *attributes;
}

Task<std::unique_ptr<SftpFile>> SftpClient::open(std::string path, std::uint32_t flags) {
  std::string fields = pathFields(path);
  sftp::appendUint32(fields, flags);
  appendNoAttributes(fields);
  const std::uint32_t id = send(sftp::kOpen, fields);
  std::string handle = co_await handleFrom(id);
  // The file shares ownership of the client, so the client outlives the files opened through it.
  co_return std::make_unique<SftpFile>(shared_from_this(), std::move(handle));
}

Task<void> SftpClient::rename(std::string from, std::string to) {
  std::string fields = pathFields(from);
  sftp::appendString(fields, to);
  const std::uint32_t id = send(sftp::kRename, fields);
  co_await expectOk(id);
}

Task<void> SftpClient::remove(std::string path) {
  const std::uint32_t id = send(sftp::kRemove, pathFields(path));
  co_await expectOk(id);
}

void SftpClient::removeSoon(const std::string& path) {
  if (!m_failure) forget(send(sftp::kRemove, pathFields(path)));
}

Task<void> SftpClient::removeDirectory(std::string path) {
  const std::uint32_t id = send(sftp::kRemoveDir, pathFields(path));
  co_await expectOk(id);
}

Task<void> SftpClient::makeDirectory(std::string path) {
  std::string fields = pathFields(path);
  appendNoAttributes(fields);
  const std::uint32_t id = send(sftp::kMakeDir, fields);
  co_await expectOk(id);
}

} // namespace vesk
