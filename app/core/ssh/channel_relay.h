#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/source_handle.h"
#include "app/core/ssh/ssh_session.h"
#include "app/core/unique_fd.h"

#include <libssh/callbacks.h>

#include <memory>
#include <string>

namespace vesk {

// Carries bytes both ways between a local socket and an SSH channel (a forwarding channel
// through a jump host, whose far end is the target's SSH server). When either side ends, the
// other is ended too.
class ChannelRelay {
public:
  ChannelRelay(std::unique_ptr<SshChannel> channel, UniqueFd local);
  ~ChannelRelay();
  ChannelRelay(const ChannelRelay&) = delete;
  ChannelRelay& operator=(const ChannelRelay&) = delete;

  // The far side ended and everything it sent has been passed on.
  bool finished() const { return m_remoteEnded && m_toLocal.empty() && !m_heldBack; }

private:
  static int onData(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr,
                    void* self);
  static void onEnd(ssh_session, ssh_channel, void* self);
  Task<void> followSession();
  bool readLocal();
  void writeLocal();
  void takeHeldBack();
  void endChannel();
  void writeChannel();

  std::unique_ptr<SshChannel> m_channel;
  UniqueFd m_local;
  ssh_channel_callbacks_struct m_callbacks{};
  std::string m_toLocal;   // from the channel, not yet taken by the local socket
  std::string m_toChannel; // from the local socket, not yet taken by the channel
  bool m_localEnded = false;   // the local socket closed
  bool m_remoteEnded = false;  // the channel ended from the far side
  bool m_channelClosed = false; // we ended the channel
  bool m_heldBack = false;      // libssh may hold channel data we had no room for
  SourceHandle m_reader;
  SourceHandle m_writer;
  SourceHandle m_resume; // takes held-back data once there is room again
  SourceHandle m_end;    // ends the channel of a peer that ignored its window
  TaskScope m_work; // last: its tasks go first
};

} // namespace vesk
