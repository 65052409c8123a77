/*
 * Turns SFTP values into bytes and back, and server answers into errors. The append functions
 * build request fields in big-endian order, while readerOf() opens a reply's body for the parsing
 * done here and by the client. Unexpected answers end up in errorOf(), which tells a server's
 * refusal from a malformed reply.
 */
#include "app/core/ssh/sftp_protocol.h"

#include "app/core/ssh/ssh_wire_reader.h"

#include <sys/stat.h>

namespace vesk {

namespace {

// Each bit announces a field that follows the flags word, in the order readAttributes() takes
// them.
constexpr std::uint32_t kHasSize = 0x01;
constexpr std::uint32_t kHasOwner = 0x02;
constexpr std::uint32_t kHasPermissions = 0x04;
constexpr std::uint32_t kHasTimes = 0x08;
constexpr std::uint32_t kHasExtended = 0x80000000;

std::string describe(std::uint32_t status, const std::string& message) {
  if (!message.empty()) return message;
  return "The server answered with SFTP status " + std::to_string(status) + ".";
}

} // namespace

// what() gets a readable fallback when the message is empty, while m_message keeps the server's
// text as it came.
SftpError::SftpError(std::uint32_t status, std::string message)
    : std::runtime_error(describe(status, message)), m_status(status),
      m_message(std::move(message)) {}

// Without permissions the kind of entry is unknown, and all three tests answer false.
bool SftpAttributes::isDirectory() const {
  return permissions && S_ISDIR(*permissions);
}

bool SftpAttributes::isLink() const { return permissions && S_ISLNK(*permissions); }

bool SftpAttributes::isRegularFile() const { return permissions && S_ISREG(*permissions); }

namespace sftp {

// The reader looks into the reply's body without copying it, so the reply must outlive the reader.
SshWireReader readerOf(const SftpReply& reply) {
  return SshWireReader(std::span(reinterpret_cast<const std::uint8_t*>(reply.body.data()),
                                 reply.body.size()));
}

SftpError malformedReply() {
  return SftpError(kBadMessage, "The server sent a malformed SFTP reply.");
}

SftpError errorOf(const SftpReply& reply) {
  if (reply.type != kStatus) return malformedReply();
  SshWireReader reader = readerOf(reply);
  const std::optional<std::uint32_t> status = reader.uint32();
  // Callers come here when the answer was not the one they needed, so an OK, such as one in place
  // of a handle, counts as malformed.
  if (!status || *status == kOk) return malformedReply();
  // Early version 3 servers send the code without a message.
  const std::string message(reader.text().value_or(""));
  return SftpError(*status, message);
}

bool isEnd(const SftpReply& reply) {
  return reply.type == kStatus && readerOf(reply).uint32() == kEof;
}

// Unused fields are still read, because in a listing the next name starts right after them. Flags
// of 0x05 mean a size and permissions: 4 + 8 + 4 = 16 bytes in all.
std::optional<SftpAttributes> readAttributes(SshWireReader& reader) {
  SftpAttributes attributes;
  const std::optional<std::uint32_t> flags = reader.uint32();
  if (!flags) return std::nullopt;
  if (*flags & kHasSize) attributes.size = reader.uint64();
  if (*flags & kHasOwner) {
    reader.uint32();
    reader.uint32();
  }
  if (*flags & kHasPermissions) attributes.permissions = reader.uint32();
  if (*flags & kHasTimes) {
    reader.uint32(); // access time
    attributes.modified = reader.uint32();
  }
  if (*flags & kHasExtended) {
    const std::uint32_t count = reader.uint32().value_or(0);
    // The failure test stops the loop when the data runs out, however large the stated count is.
    for (std::uint32_t i = 0; i < count && !reader.failed(); ++i) {
      reader.string();
      reader.string();
    }
  }
  if (reader.failed()) return std::nullopt;
  return attributes;
}

void appendUint32(std::string& packet, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  packet.append(bytes, 4);
}

// The high half goes first, which keeps all eight bytes in big-endian order.
void appendUint64(std::string& packet, std::uint64_t value) {
  appendUint32(packet, static_cast<std::uint32_t>(value >> 32));
  appendUint32(packet, static_cast<std::uint32_t>(value));
}

// The length goes in front, so the bytes may hold anything, zeros included; an empty string is
// four zero bytes.
void appendString(std::string& packet, std::string_view bytes) {
  appendUint32(packet, static_cast<std::uint32_t>(bytes.size()));
  packet.append(bytes);
}

} // namespace sftp

} // namespace vesk
