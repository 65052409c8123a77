#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class SshWireReader;

// SFTP version 3 (draft-ietf-secsh-filexfer-02): packet types, status codes, flags.
namespace sftp {

enum Packet : std::uint8_t {
  kInit = 1,
  kVersion = 2,
  kOpen = 3,
  kClose = 4,
  kRead = 5,
  kWrite = 6,
  kOpenDir = 11,
  kReadDir = 12,
  kRemove = 13,
  kMakeDir = 14,
  kRemoveDir = 15,
  kRealPath = 16,
  kStat = 17,
  kRename = 18,
  kStatus = 101,
  kHandle = 102,
  kData = 103,
  kName = 104,
  kAttributes = 105,
  kExtended = 200,
  kExtendedReply = 201,
};

enum Status : std::uint32_t {
  kOk = 0,
  kEof = 1,
  kNoSuchFile = 2,
  kPermissionDenied = 3,
  kFailure = 4,
  kBadMessage = 5,
  kNoConnection = 6,
  kConnectionLost = 7,
  kUnsupported = 8,
};

// Open flags.
constexpr std::uint32_t kOpenRead = 0x01;
constexpr std::uint32_t kOpenWrite = 0x02;
constexpr std::uint32_t kOpenAppend = 0x04;
constexpr std::uint32_t kOpenCreate = 0x08;
constexpr std::uint32_t kOpenTruncate = 0x10;
constexpr std::uint32_t kOpenExclusive = 0x20;

} // namespace sftp

// A failed SFTP operation: the status code (the server's, or one of the protocol's own codes
// for a lost connection or a malformed reply) and the message (the server's text as it sent it,
// which may be empty).
class SftpError : public std::runtime_error {
public:
  SftpError(std::uint32_t status, std::string message);
  std::uint32_t status() const { return m_status; }
  const std::string& message() const { return m_message; }

private:
  std::uint32_t m_status;
  std::string m_message;
};

// What a server tells of a file; each part only when the server sent it.
struct SftpAttributes {
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> permissions; // with the file type bits (S_IFMT)
  std::optional<std::uint32_t> modified;    // seconds since the epoch

  bool isDirectory() const;
  bool isLink() const;
  bool isRegularFile() const;
};

// One reply from the server: its packet type and what follows the request id.
struct SftpReply {
  std::uint8_t type = 0;
  std::string body;
};

// One entry of a folder listing.
struct SftpName {
  std::string name;
  SftpAttributes attributes;
};

namespace sftp {

SshWireReader readerOf(const SftpReply& reply);
// The error a reply stands for when it is not the answer that was expected: the failure its
// status reports, or a malformed reply.
SftpError errorOf(const SftpReply& reply);
SftpError malformedReply();
// Whether the reply is the status that says the file or listing has ended.
bool isEnd(const SftpReply& reply);

// Reads the attributes that follow in a reply; nothing when they are cut short.
std::optional<SftpAttributes> readAttributes(SshWireReader& reader);

// The SFTP wire encoding of packet fields, appended to a packet under construction.
void appendUint32(std::string& packet, std::uint32_t value);
void appendUint64(std::string& packet, std::uint64_t value);
void appendString(std::string& packet, std::string_view bytes);

} // namespace sftp

} // namespace vesk
