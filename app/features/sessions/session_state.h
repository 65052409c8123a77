#pragma once

#include "app/core/ssh/ssh_types.h"
#include "app/features/sessions/terminal_emulator.h"

#include <memory>
#include <optional>
#include <string>

namespace vesk {

enum class SessionKind { terminal, files };
enum class SessionTransport { ssh, mosh, telnet, serial, local };
enum class SessionPhase { connecting, awaitingHostKey, awaitingInput, connected, failed, closed };

// One open session as the screens show it. Records are replaced, never changed in place; the
// terminal is shared by every record of the session until a reconnect brings a new one.
struct SessionState {
  std::string id;
  std::optional<std::string> hostId; // none for a local shell
  std::string title;
  std::string subtitle;
  SessionKind kind = SessionKind::terminal;
  SessionTransport transport = SessionTransport::local;
  SessionPhase phase = SessionPhase::connecting;
  std::shared_ptr<TerminalEmulator> terminal; // none for a files session
  std::optional<HostKeyPrompt> hostKeyPrompt;
  std::optional<AuthPrompt> authPrompt;
  std::optional<std::string> error;       // the sentence for a failed or lost session
  std::optional<std::string> errorDetail; // technical detail under it
  std::string osId;

  std::string tabTitle() const { return kind == SessionKind::files ? "SFTP: " + title : title; }
};

} // namespace vesk
