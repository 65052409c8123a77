#pragma once

#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/ssh/sftp_protocol.h"
#include "app/core/ssh/ssh_session.h"

#include <libssh/callbacks.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesk {

class SftpFile;

// An SFTP version 3 client on one channel of a signed-in session. Requests go out as soon as
// they are made and any number may be awaiting their replies at once; each reply is matched to
// its request by id. Loop thread only.
class SftpClient : public std::enable_shared_from_this<SftpClient> {
public:
  // Opens the "sftp" subsystem on a channel of session and agrees on version 3.
  static Task<std::shared_ptr<SftpClient>> start(std::shared_ptr<SshSession> session);
  ~SftpClient();
  SftpClient(const SftpClient&) = delete;
  SftpClient& operator=(const SftpClient&) = delete;

  // The absolute form of path ("." gives the folder the server starts in).
  Task<std::string> realPath(std::string path);
  // The folder's entries as the server lists them ("." and ".." included when it sends them),
  // the first `most` of them: the listing stops there.
  Task<std::vector<SftpName>> list(std::string path, std::size_t most);
  // Follows symbolic links.
  Task<SftpAttributes> stat(std::string path);
  // flags: the sftp::kOpen... values combined. A created file gets the server's default
  // permissions.
  Task<std::unique_ptr<SftpFile>> open(std::string path, std::uint32_t flags);
  Task<void> rename(std::string from, std::string to);
  Task<void> remove(std::string path);
  // Sends the removal of path without waiting for (or keeping) the answer.
  void removeSoon(const std::string& path);
  Task<void> removeDirectory(std::string path);
  Task<void> makeDirectory(std::string path);

  // Closes the channel; what is awaiting a reply fails as a lost connection.
  void close();
  // Returns once the conversation has ended: closed here, the channel closed by the server, or
  // the link lost.
  Task<void> ended();

  // Largest data in one read or write request: the server's limits when it states them.
  std::uint32_t readLength() const { return m_readLength; }
  std::uint32_t writeLength() const { return m_writeLength; }

  // The exchange the operations build on: send() queues a request (its fields after the id;
  // tail is appended as it is, to spare a copy of large data) and gives its id; reply() waits
  // for the answer; forget() drops the answer of a request nobody waits for any more. A reply
  // to an id that is not awaiting one (never sent, answered already, forgotten) is dropped.
  std::uint32_t send(sftp::Packet type, std::string_view fields, std::string_view tail = {});
  Task<SftpReply> reply(std::uint32_t id);
  void forget(std::uint32_t id);
  // A request answered by a status: returns on OK, raises the server's error otherwise.
  Task<void> expectOk(std::uint32_t id);

private:
  explicit SftpClient(std::unique_ptr<SshChannel> channel);
  Task<void> handshake();
  Task<std::string> handleFrom(std::uint32_t id);
  Task<void> askLimits();
  Task<void> watch();
  void flush();
  void fail(std::uint32_t status, std::string message);
  void noticeLostConnection();
  void closeChannel();
  void takeFrames();

  static int onData(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr,
                    void* self);
  static void onClose(ssh_session, ssh_channel, void* self);

  std::unique_ptr<SshChannel> m_channel;
  ssh_channel_callbacks_struct m_callbacks{};
  std::string m_incoming;
  std::deque<std::string> m_outgoing;
  std::unordered_set<std::uint32_t> m_pending; // sent, neither answered nor forgotten
  std::unordered_map<std::uint32_t, SftpReply> m_replies;
  std::uint32_t m_nextId = 1;
  std::uint32_t m_readLength = 32768;
  std::uint32_t m_writeLength = 32768;
  std::optional<SftpError> m_failure; // once set, every request fails with it
  TaskScope m_work;                   // last: its tasks go first
};

} // namespace vesk
