#pragma once

#include "app/core/async/completer.h"
#include "app/core/secret_text.h"
#include "app/core/ssh/sftp_client.h"
#include "app/core/ssh/ssh_connection.h"
#include "app/core/state/observable.h"
#include "app/core/terminal/terminal_channel.h"
#include "app/features/history/line_tracker.h"
#include "app/features/recordings/session_recorder.h"
#include "app/features/sessions/terminal_feed.h"

#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The answers to a sign-in question, each in wiped memory; none when it was cancelled.
using PromptAnswers = std::optional<std::vector<SecretText>>;

// What a session holds besides its record, for as long as it is open. A reconnect swaps it for a
// fresh one; a step that outlives it (closed set) does nothing more.
struct SessionRuntime {
  std::unique_ptr<SshConnection> connection; // SSH sessions of both kinds
  std::shared_ptr<SftpClient> sftp;          // files sessions
  // A files session's browser, kept while no screen shows it (the vault locked), so that its
  // transfers go on.
  std::shared_ptr<Gtk::Widget> filesView;
  std::unique_ptr<TerminalChannel> channel;
  std::unique_ptr<TerminalFeed> feed;        // after the channel, so it goes first
  std::shared_ptr<SessionRecorder> recorder; // while the terminal is recorded
  std::unique_ptr<Completer<bool>> hostKeyAnswer;
  std::unique_ptr<Completer<PromptAnswers>> inputAnswer;
  LineTracker tracker;
  Observable<std::optional<std::string>> line{std::string()}; // the tracker's current line
  bool closed = false;
};

} // namespace vesk
