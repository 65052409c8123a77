#pragma once

#include "app/core/source_handle.h"
#include "app/core/terminal/terminal_channel.h"
#include "app/core/unique_fd.h"

#include <glib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// A local program under a new pseudo-terminal: the local shell, the Mosh client.
class PtyChannel final : public TerminalChannel {
public:
  // Starts executable (a path, or a name looked up in PATH) with arguments on a pseudo-terminal of
  // columns x rows. The child gets this process's environment with TERM "xterm-256color" and
  // COLORTERM "truecolor", then environment on top, and LANG "en_US.UTF-8" when it has none.
  // Raises Failure ("Failed to create PTY: ...") when the terminal or the program cannot start.
  static std::unique_ptr<PtyChannel> start(const std::string& executable,
                                           const std::vector<std::string>& arguments, int columns,
                                           int rows,
                                           const std::map<std::string, std::string>& environment = {},
                                           const std::optional<std::string>& workingDirectory = {});

  // The user's login shell (SHELL, else /bin/bash, with "-l") in HOME (else USERPROFILE).
  static std::unique_ptr<PtyChannel> localShell(int columns, int rows);

  ~PtyChannel() override;

  void write(std::string_view bytes) override;
  void resize(int columns, int rows, int pixelWidth, int pixelHeight) override;
  void setPaused(bool paused) override;
  // Hangs the terminal up (the program and its jobs get SIGHUP); a program still running after
  // a short grace is killed. The output ends at once.
  void close() override;

  GPid pid() const { return m_pid; }

  // A program whose terminal was hung up, to be killed if it outlives the grace: its leader
  // (as a pidfd, which no other process can come to stand for), its number, and the group that
  // was in the terminal's foreground.
  struct HungUp {
    UniqueFd leader;
    GPid pid = 0;
    pid_t foreground = -1;
  };

private:
  PtyChannel(UniqueFd master, GPid pid);
  void watchOutput();
  bool readAvailable(); // false once the terminal has no more to give, or while paused
  void flushInput();
  void childExited(int waitStatus);

  UniqueFd m_master;
  GPid m_pid;
  UniqueFd m_leader; // the program as a pidfd, until it is hung up
  std::optional<HungUp> m_hungUp;
  bool m_running = true;
  bool m_paused = false;
  std::string m_input; // written by the user, not yet taken by the terminal
  SourceHandle m_reader;
  SourceHandle m_writer;
  SourceHandle m_killer; // after a hang-up: kills a program that outlives the grace
  guint m_childWatch = 0;
};

} // namespace vesk
