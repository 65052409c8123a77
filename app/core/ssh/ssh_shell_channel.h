#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/ssh/ssh_session.h"
#include "app/core/terminal/terminal_channel.h"

#include <libssh/callbacks.h>

#include <memory>
#include <optional>
#include <string>

namespace vesk {

// A remote shell session as a terminal channel: standard output and standard error merged in
// the order they arrive, input queued while the server's window is full, and an end that tells
// an exited shell from a lost connection.
class SshShellChannel final : public TerminalChannel {
public:
  // channel: an open session channel. Make this before asking for the shell or command: the
  // server may report its exit before it answers the request.
  explicit SshShellChannel(std::unique_ptr<SshChannel> channel);
  ~SshShellChannel() override;

  SshChannel& channel() { return *m_channel; }

  void write(std::string_view bytes) override;
  void resize(int columns, int rows, int pixelWidth, int pixelHeight) override;
  void setPaused(bool paused) override;
  void close() override;

private:
  Task<void> watch();
  void flushInput();
  void end();
  // Emits what libssh kept while the output was paused, until paused again (or all of it).
  void takeHeld(bool evenIfPaused);

  static int onData(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr,
                    void* self);
  static void onEof(ssh_session, ssh_channel, void* self);
  static void onClose(ssh_session, ssh_channel, void* self);
  static void onExitStatus(ssh_session, ssh_channel, int status, void* self);
  static void onExitSignal(ssh_session, ssh_channel, const char* signal, int core,
                           const char* message, const char* language, void* self);

  std::unique_ptr<SshChannel> m_channel;
  ssh_channel_callbacks_struct m_callbacks{};
  std::string m_input;
  std::optional<int> m_exitStatus;
  bool m_exitSignal = false;
  bool m_remoteClosed = false;
  bool m_paused = false;
  bool m_eofHeld = false; // the server's end of output, behind output kept while paused
  TaskScope m_work; // last: its tasks go first
};

} // namespace vesk
