#pragma once

#include "app/core/async/task_scope.h"
#include "app/core/state/observable.h"
#include "app/core/terminal/terminal_channel.h"
#include "app/features/history/command_history.h"
#include "app/features/recordings/recordings.h"
#include "app/features/sessions/session_attempt.h"
#include "app/features/sessions/session_runtime.h"
#include "app/features/sessions/session_state.h"
#include "app/features/sessions/session_tabs.h"
#include "app/features/sessions/terminal_feed.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Every open session of the application, in opening order, placed in tabs and panes: it opens
// and connects them, carries their questions to the screen and the answers back, sends what is
// typed to one pane or to every pane of a broadcasting tab, and tears them down. Sessions live
// as long as the manager, whatever screen shows.
class SessionManager {
public:
  using Answers = PromptAnswers; // none: the question was cancelled

  // Starts the program of a local shell on a terminal of columns x rows.
  using LocalShell = std::function<std::unique_ptr<TerminalChannel>(int columns, int rows)>;

  // The user's login shell on a pseudo-terminal.
  static LocalShell defaultLocalShell();

  // hosts: how sessions to saved hosts connect; without it they fail.
  explicit SessionManager(LocalShell localShell = defaultLocalShell(),
                          HostConnector* hosts = nullptr);
  ~SessionManager();
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // Records every terminal that attaches a channel while recordingOn answers yes; a reconnect
  // starts a new recording.
  void recordWith(Recordings& recordings, std::function<bool()> recordingOn);
  // Remembers the commands entered in every terminal in history.
  void rememberWith(CommandHistory& history) { m_history = &history; }
  CommandHistory* history() const { return m_history; }
  // The line being typed in the session (none while it cannot be trusted), or none without a
  // runtime.
  const Observable<std::optional<std::string>>* lineOf(const std::string& id) const;
  // Whether any session is being recorded, or a recording of an ended one is still writing.
  bool recording() const;
  // Writes out what every recording holds and ends them, before the app goes away; the
  // sessions go on unrecorded.
  Task<void> finishRecordings();

  const Observable<std::vector<SessionState>>& sessions() const { return m_sessions; }
  // The session the sessions screen shows (its tab), or none.
  const Observable<std::optional<std::string>>& activeSession() const { return m_active; }
  void setActiveSession(std::optional<std::string> id);
  SessionTabs& tabs() { return m_tabs; }
  const SessionState* byId(const std::string& id) const;

  // A local shell: as a pane beside a session (axis given), or in a tab after another's, or at
  // the end. Gives its id at once; it connects on its own.
  std::string openLocal(const std::optional<std::string>& after = {},
                        std::optional<PaneAxis> axis = {},
                        const std::optional<std::string>& beside = {});
  // A terminal to a saved host (its protocol's), or an SFTP files session to it, in a new tab at
  // the end. Gives its id at once; it connects on its own.
  std::string openTerminal(const VaultItem& host);
  std::string openFiles(const VaultItem& host);
  // Another session like this one: a pane beside it (axis given; a new tab after it when its tab
  // is full) or a tab after its tab. None when it cannot be made again.
  std::optional<std::string> duplicate(const std::string& id, std::optional<PaneAxis> axis = {});
  // Drops the session's connection and screen and connects it again in the same place.
  void reconnect(const std::string& id);
  Task<void> close(std::string id);
  // Close in the manager's own time, after the event being handled.
  void closeSoon(const std::string& id);
  void closeTabSoon(const std::string& id);
  // Closes every session of the tab holding id, one after another in pane order.
  Task<void> closeTab(std::string id);
  // Closes every session outside the tab holding id, then makes id active.
  Task<void> closeOthers(std::string id);
  // Tears every session down without waiting.
  void closeAll();

  // What was typed, pasted or picked in the session: to it, or to every pane of its tab while
  // the tab broadcasts (each that has a channel).
  void input(const std::string& id, std::string_view text);
  // Shows text in the session's terminal as if the far side sent it, after the output that
  // waits to be shown.
  void showAfterOutput(const std::string& id, std::string_view text);
  // The session's output that waits for its emulator.
  std::size_t queuedOutput(const std::string& id) const;

  // Runs a screen's operation after the event being handled (a button that closes or reconnects
  // its own session is not destroyed while it reports the tap), in the manager's own time.
  void soon(std::function<void()> operation);

  // The session's connect as it stands (superseded from the start when the session is gone).
  SessionAttempt attemptOf(const std::string& id);
  // The answers to the connection layer's questions that the session waits on.
  void resolveHostKey(const std::string& id, bool accept);
  void answerPrompt(const std::string& id, Answers answers);
  // The SFTP client of a connected files session.
  std::shared_ptr<SftpClient> sftpFor(const std::string& id) const;
  // The browser of a connected files session, made by make the first time; the session keeps it
  // while no screen shows it (its transfers go on) until it closes or connects again. None
  // without a runtime.
  std::shared_ptr<Gtk::Widget> filesView(const std::string& id,
                                         const std::function<std::unique_ptr<Gtk::Widget>()>& make);

private:
  friend class SessionAttempt;
  using Runtime = SessionRuntime;

  std::string openHost(const VaultItem& host, SessionKind kind,
                       const std::optional<std::string>& after, std::optional<PaneAxis> axis,
                       const std::optional<std::string>& beside);
  std::string add(SessionState state, const std::optional<std::string>& after,
                  std::optional<PaneAxis> axis, const std::optional<std::string>& beside);
  void connect(const std::string& id);
  Task<void> watchEnd(std::string id, std::shared_ptr<Runtime> runtime);
  // A files session has no channel to end: it is lost when its SFTP conversation ends.
  Task<void> watchFiles(std::string id, std::shared_ptr<Runtime> runtime);
  void filesOpened(const std::string& id, const std::shared_ptr<Runtime>& runtime);
  void ended(const std::string& id, const ChannelEnd& end);
  // The attempt's steps: each does nothing (or answers no) once runtime is not the session's.
  bool current(const std::string& id, const std::shared_ptr<Runtime>& runtime) const;
  void attach(const std::string& id, const std::shared_ptr<Runtime>& runtime,
              std::unique_ptr<TerminalChannel> channel);
  void fail(const std::string& id, const std::shared_ptr<Runtime>& runtime, std::string message,
            std::optional<std::string> detail);
  Task<bool> askAboutHostKey(std::string id, std::shared_ptr<Runtime> runtime,
                             HostKeyPrompt prompt);
  Task<Answers> askForInput(std::string id, std::shared_ptr<Runtime> runtime, AuthPrompt prompt);
  void markConnected(const std::string& id);
  // The session's recording, when recording is on; StorageFailure when it cannot start.
  std::shared_ptr<SessionRecorder> startRecording(const SessionState& session);
  // Writes what the recording holds and lets it go.
  void finishRecording(SessionRuntime& runtime);
  Task<void> closeRecorder(std::shared_ptr<SessionRecorder> recorder);
  void teardown(const std::string& id, bool keep);
  void update(const std::string& id, const std::function<void(SessionState&)>& change);
  std::shared_ptr<Runtime> runtimeOf(const std::string& id) const;
  void writeTo(const std::string& id, std::string_view text); // to that session alone
  // Follows the line typed in the session and remembers it when it is entered.
  void track(const std::string& id, Runtime& runtime, std::string_view text);

  LocalShell m_localShell;
  HostConnector* m_hosts;
  Recordings* m_recordings = nullptr;
  CommandHistory* m_history = nullptr;
  std::function<bool()> m_recordingOn;
  std::vector<std::shared_ptr<SessionRecorder>> m_closingRecorders; // of ended sessions
  Observable<std::vector<SessionState>> m_sessions{{}};
  Observable<std::optional<std::string>> m_active{std::nullopt};
  SessionTabs m_tabs;
  FeedPacer m_pacer; // outlives the runtimes' feeds
  std::map<std::string, std::shared_ptr<Runtime>> m_runtimes;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
