/*
 * Opens sessions, connects them, routes their input and output, and tears them down. What screens
 * see is the list in m_sessions, replaced as a whole on each change; the live channel, feed,
 * recorder and pending questions sit in m_runtimes under the same id. add() fills both and calls
 * connect(), which starts a local shell or hands an attempt to the HostConnector; attach() then
 * wires a channel to the emulator and watchEnd() waits for its end. A reconnect puts a new runtime
 * under the old id, so long-running steps hold the runtime they began with and check it before
 * they touch the session.
 */
#include "app/features/sessions/session_manager.h"

#include "app/core/async/timer.h"
#include "app/core/failure.h"
#include "app/core/terminal/pty_channel.h"
#include "app/core/uuid.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr char kLost[] = "The connection was lost.";
constexpr char kConnectionFailed[] = "The connection failed.";
constexpr char kKeyRefused[] = "The host key was not accepted, so the connection stopped.";
// A dim line under the last output of a session whose connection was lost.
constexpr char kLostMarker[] = "\r\n\x1b[2m[connection lost]\x1b[0m\r\n";

} // namespace

// hosts is kept as a plain pointer and not owned, so it has to outlive the manager.
SessionManager::SessionManager(LocalShell localShell, HostConnector* hosts)
    : m_localShell(std::move(localShell)), m_hosts(hosts) {}

SessionManager::LocalShell SessionManager::defaultLocalShell() {
  return [](int columns, int rows) -> std::unique_ptr<TerminalChannel> {
    return PtyChannel::localShell(columns, rows);
  };
}

// Tears down while all members still exist; m_work, declared last, is then the first of them to be
// destroyed.
SessionManager::~SessionManager() { closeAll(); }

void SessionManager::setActiveSession(std::optional<std::string> id) {
  if (id != m_active.value()) m_active.set(std::move(id));
}

// The pointer leads into the list held by m_sessions. update(), add() and close() replace that
// list, so do not use the pointer after calling one of them.
const SessionState* SessionManager::byId(const std::string& id) const {
  for (const SessionState& session : m_sessions.value()) {
    if (session.id == id) return &session;
  }
  return nullptr;
}

// The caller shares ownership, so the runtime stays alive in its hands even when teardown() takes
// it out of the map.
std::shared_ptr<SessionManager::Runtime> SessionManager::runtimeOf(const std::string& id) const {
  const auto found = m_runtimes.find(id);
  return found == m_runtimes.end() ? nullptr : found->second;
}

// Changes a copy of the list and then sets it, so observers see the finished change, not a
// half-made one. With an unknown id, change is not run, but the list is set all the same.
void SessionManager::update(const std::string& id,
                            const std::function<void(SessionState&)>& change) {
  std::vector<SessionState> sessions = m_sessions.value();
  for (SessionState& session : sessions) {
    if (session.id == id) change(session);
  }
  m_sessions.set(std::move(sessions));
}

// hostId stays unset; track() relies on that to file the commands of local shells under
// CommandHistory::kLocalHost.
std::string SessionManager::openLocal(const std::optional<std::string>& after,
                                      std::optional<PaneAxis> axis,
                                      const std::optional<std::string>& beside) {
  return add(SessionState{.id = newUuid(),
                          .title = "Local shell",
                          .subtitle = "This device",
                          .kind = SessionKind::terminal,
                          .transport = SessionTransport::local,
                          .terminal = std::make_shared<TerminalEmulator>()},
             after, axis, beside);
}

std::string SessionManager::openTerminal(const VaultItem& host) {
  return openHost(host, SessionKind::terminal, std::nullopt, std::nullopt, std::nullopt);
}

std::string SessionManager::openFiles(const VaultItem& host) {
  return openHost(host, SessionKind::files, std::nullopt, std::nullopt, std::nullopt);
}

// The item must hold a HostPayload: std::get throws on any other payload. An unnamed host is
// titled by its hostname.
std::string SessionManager::openHost(const VaultItem& host, SessionKind kind,
                                     const std::optional<std::string>& after,
                                     std::optional<PaneAxis> axis,
                                     const std::optional<std::string>& beside) {
  const HostPayload& payload = std::get<HostPayload>(host.payload);
  SessionTransport transport = SessionTransport::ssh;
  // The host's protocol counts for terminals alone. A files session to a telnet host still gets
  // the ssh transport, since SFTP runs over SSH.
  if (kind == SessionKind::terminal) {
    switch (payload.protocol) {
    case HostProtocol::ssh: transport = SessionTransport::ssh; break;
    case HostProtocol::mosh: transport = SessionTransport::mosh; break;
    case HostProtocol::telnet: transport = SessionTransport::telnet; break;
    case HostProtocol::serial: transport = SessionTransport::serial; break;
    }
  }
  return add(SessionState{.id = newUuid(),
                          .hostId = host.id,
                          .title = payload.name.empty() ? payload.hostname : payload.name,
                          .subtitle = payload.target(),
                          .kind = kind,
                          .transport = transport,
                          .terminal = kind == SessionKind::terminal
                                          ? std::make_shared<TerminalEmulator>()
                                          : nullptr,
                          .osId = payload.osId},
             after, axis, beside);
}

// State and runtime are stored before the tab is made and the session shown, because connect()
// gives up when either is missing. A local shell that fails to start does so inside this call: the
// id is returned as usual and the failure is found in the session's phase.
std::string SessionManager::add(SessionState state, const std::optional<std::string>& after,
                                std::optional<PaneAxis> axis,
                                const std::optional<std::string>& beside) {
  // Copied before state is moved into the list.
  const std::string id = state.id;
  std::vector<SessionState> sessions = m_sessions.value();
  sessions.push_back(std::move(state));
  m_sessions.set(std::move(sessions));
  m_runtimes[id] = std::make_shared<Runtime>();
  // A pane needs both an axis and a neighbour. Without them, or when addPane() refuses, the
  // session gets a tab of its own, so it always has a place.
  if (!beside || !axis || !m_tabs.addPane(id, *axis, *beside)) m_tabs.addTab(id, after);
  setActiveSession(id);
  connect(id);
  return id;
}

void SessionManager::connect(const std::string& id) {
  const SessionState* session = byId(id);
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  if (!session || !runtime) return;
  if (session->transport != SessionTransport::local) {
    // Sessions to saved hosts connect through the hosts' connection layer.
    if (m_hosts) {
      // The attempt holds the runtime of this moment, so a reconnect during the connect leaves it
      // superseded.
      m_work.spawn(m_hosts->connect(attemptOf(id)));
    } else {
      fail(id, runtime, kConnectionFailed, "Nothing here connects to saved hosts.");
    }
    return;
  }
  // Declared outside the try so that attach() can run after it: the catch then covers the start of
  // the shell and nothing else.
  std::unique_ptr<TerminalChannel> channel;
  try {
    channel = m_localShell(session->terminal->columns(), session->terminal->rows());
  } catch (const std::exception& failure) {
    // As any connection that fails without a sentence of its own: its text is the detail.
    fail(id, runtime, kConnectionFailed, failure.what());
    return;
  }
  attach(id, runtime, std::move(channel));
}

// Tells whether runtime is still the live one of the session. After a reconnect the old runtime
// fails twice over: it is marked closed, and the map holds another one under the id. After a close
// the id is missing from both the map and the list.
bool SessionManager::current(const std::string& id, const std::shared_ptr<Runtime>& runtime) const {
  return runtime && !runtime->closed && runtimeOf(id) == runtime && byId(id);
}

SessionAttempt SessionManager::attemptOf(const std::string& id) {
  std::shared_ptr<Runtime> runtime = runtimeOf(id);
  // A session without a runtime gets one that is closed already: its attempt does nothing.
  if (!runtime) {
    runtime = std::make_shared<Runtime>();
    runtime->closed = true;
  }
  return SessionAttempt(*this, id, std::move(runtime));
}

std::shared_ptr<SftpClient> SessionManager::sftpFor(const std::string& id) const {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  return runtime ? runtime->sftp : nullptr;
}

std::shared_ptr<Gtk::Widget>
SessionManager::filesView(const std::string& id,
                          const std::function<std::unique_ptr<Gtk::Widget>()>& make) {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  if (!runtime) return nullptr;
  // Made once per runtime. teardown() drops the view, so a reconnected session gets a new one; a
  // make that returns null is asked again next time.
  if (!runtime->filesView) runtime->filesView = make();
  return runtime->filesView;
}

// runtime->sftp must be set before this call, as watchFiles() uses it without a check.
void SessionManager::filesOpened(const std::string& id, const std::shared_ptr<Runtime>& runtime) {
  markConnected(id);
  m_work.spawn(watchFiles(id, runtime));
}

Task<void> SessionManager::watchFiles(std::string id, std::shared_ptr<Runtime> runtime) {
  // An own reference keeps the client alive for the whole wait.
  const std::shared_ptr<SftpClient> sftp = runtime->sftp;
  co_await sftp->ended();
  // The session may have been closed or reconnected during the wait, and then this end belongs to
  // the old connection. The end is reported as not clean, so ended() keeps the session on screen
  // as lost instead of closing it.
  if (current(id, runtime)) ended(id, ChannelEnd{.clean = false});
}

// Also clears what earlier phases left behind, so that no answered question or old error stays on
// a working session.
void SessionManager::markConnected(const std::string& id) {
  update(id, [](SessionState& state) {
    state.phase = SessionPhase::connected;
    state.hostKeyPrompt.reset();
    state.authPrompt.reset();
    state.error.reset();
    state.errorDetail.reset();
  });
}

// Takes over the channel, which must not be null, and closes it on each path that does not keep
// it.
void SessionManager::attach(const std::string& id, const std::shared_ptr<Runtime>& runtime,
                            std::unique_ptr<TerminalChannel> channel) {
  const SessionState* session = byId(id);
  // current() has already proved that the session exists, so reading session->terminal is valid
  // after it. Files sessions have no terminal, and a runtime that has a channel does not take a
  // second one.
  if (!current(id, runtime) || !session->terminal || runtime->channel) {
    channel->close();
    return;
  }
  const std::shared_ptr<TerminalEmulator> terminal = session->terminal;
  std::shared_ptr<SessionRecorder> recorder;
  // The recording starts before the runtime owns the channel, so when it cannot start nothing is
  // wired yet: the channel is closed and the session fails with the storage error.
  try {
    recorder = startRecording(*session);
  } catch (const Failure& failure) {
    channel->close();
    fail(id, runtime, failure.message(), failure.detail());
    return;
  }
  runtime->channel = std::move(channel);
  runtime->recorder = recorder;
  // The recording, when it is on, watches what the emulator is given.
  std::function<void(std::string_view)> observe;
  if (recorder) observe = [recorder](std::string_view text) { recorder->output(text); };
  // Has to follow the assignment of runtime->channel, which is dereferenced here.
  runtime->feed = std::make_unique<TerminalFeed>(terminal->vte(), *runtime->channel, m_pacer,
                                                 std::move(observe));
  terminal->setOutput([this, id](std::string_view text, EmulatorOutput kind) {
    // A reply goes only to the program that asked, even in a tab typing in all panes.
    kind == EmulatorOutput::typed ? input(id, text) : writeTo(id, text);
  });
  TerminalChannel* attached = runtime->channel.get();
  // The handler holds a bare pointer to the channel, which the runtime owns. teardown() clears the
  // handler before it lets the runtime go.
  terminal->setResize([attached, recorder](int columns, int rows, int width, int height) {
    attached->resize(columns, rows, width, height);
    if (recorder) recorder->resize(columns, rows);
  });
  // Gives the program the present grid, as the terminal may have changed size while the connection
  // was being made. The pixel sizes are not known here and go as 0.
  attached->resize(terminal->columns(), terminal->rows(), 0, 0);
  markConnected(id);
  m_work.spawn(watchEnd(id, runtime));
}

// recordings is kept by address and must outlive its use here. recordingOn is asked at each
// attach, so a changed answer affects later channels, not those already attached.
void SessionManager::recordWith(Recordings& recordings, std::function<bool()> recordingOn) {
  m_recordings = &recordings;
  m_recordingOn = std::move(recordingOn);
}

bool SessionManager::recording() const {
  return !m_closingRecorders.empty() ||
         std::any_of(m_runtimes.begin(), m_runtimes.end(),
                     [](const auto& entry) { return entry.second->recorder != nullptr; });
}

Task<void> SessionManager::finishRecordings() {
  // Copied because closeRecorder() erases from m_closingRecorders while this task waits below.
  std::vector<std::shared_ptr<SessionRecorder>> recorders = m_closingRecorders;
  for (auto& [id, runtime] : m_runtimes) {
    // Moving the recorder out leaves the runtime without one, so a later finishRecording() finds
    // nothing to do. This loop has no wait in it, so the map cannot change under it.
    if (runtime->recorder) recorders.push_back(std::move(runtime->recorder));
  }
  for (const std::shared_ptr<SessionRecorder>& recorder : recorders) co_await recorder->close();
}

std::shared_ptr<SessionRecorder> SessionManager::startRecording(const SessionState& session) {
  if (!m_recordings || !m_recordingOn || !m_recordingOn()) return nullptr;
  return m_recordings->start(session.terminal->columns(), session.terminal->rows(),
                             session.subtitle, session.title);
}

// Called both when a channel ends and at teardown. The move empties the runtime's pointer, so the
// second call does nothing.
void SessionManager::finishRecording(SessionRuntime& runtime) {
  if (std::shared_ptr<SessionRecorder> recorder = std::move(runtime.recorder)) {
    // Listed before the task starts, because closeRecorder() takes it off the list when it is
    // done; until then recording() keeps answering yes.
    m_closingRecorders.push_back(recorder);
    m_work.spawn(closeRecorder(std::move(recorder)));
  }
}

Task<void> SessionManager::closeRecorder(std::shared_ptr<SessionRecorder> recorder) {
  co_await recorder->close();
  std::erase(m_closingRecorders, recorder);
}

// When the channel ends, and what it printed last is on the screen, the session ends.
Task<void> SessionManager::watchEnd(std::string id, std::shared_ptr<Runtime> runtime) {
  // The task shares ownership of the runtime, so the channel outlives the wait even if the session
  // is closed meanwhile.
  const ChannelEnd end = co_await runtime->channel->done();
  // Must come before the feed is used: teardown() sets closed and then drops the feed. The check
  // is repeated after the second wait for the same reason.
  if (runtime->closed) co_return;
  Completer<bool> drained(false);
  runtime->feed->whenDrained([&drained] { drained.complete(true); });
  co_await drained.wait();
  if (runtime->closed) co_return;
  // A lost session keeps its runtime until it is closed or reconnected, so its recording is
  // finished here rather than left open until then.
  finishRecording(*runtime);
  ended(id, end);
}

// A clean end closes the session and its pane. Any other end leaves it in the list as closed, with
// its last output readable, until the user reconnects or closes it.
void SessionManager::ended(const std::string& id, const ChannelEnd& end) {
  if (end.clean) {
    m_work.spawn(close(id));
    return;
  }
  std::shared_ptr<TerminalEmulator> terminal;
  update(id, [&](SessionState& state) {
    state.phase = SessionPhase::closed;
    state.error = end.message.value_or(kLost);
    // Taken out as a shared pointer so the marker is written after the list is set. Files sessions
    // have none and get no marker.
    terminal = state.terminal;
  });
  if (terminal) terminal->write(kLostMarker);
}

void SessionManager::fail(const std::string& id, const std::shared_ptr<Runtime>& runtime,
                          std::string message, std::optional<std::string> detail) {
  // A late failure of a superseded attempt must not overwrite the state of the connect that
  // replaced it.
  if (!current(id, runtime)) return;
  // A connection the failed step leaves open (its shell or files refused) goes now.
  try {
    if (runtime->connection) runtime->connection->close();
  } catch (const std::exception&) {
  }
  // The detail is assigned even when there is none, so one from an earlier failure does not
  // remain.
  update(id, [&](SessionState& state) {
    state.phase = SessionPhase::failed;
    state.error = message;
    state.errorDetail = detail;
    state.hostKeyPrompt.reset();
    state.authPrompt.reset();
  });
}

// Ends the session's runtime but leaves its entry in m_sessions and its tab to the caller. With
// keep, a fresh runtime takes its place for the next connect(); without, the id leaves the map.
// The session must still be in the list, or its terminal's handlers are not cleared.
void SessionManager::teardown(const std::string& id, bool keep) {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  if (runtime) {
    // Set first, so that whatever wakes up from the steps below already finds the runtime
    // superseded.
    runtime->closed = true;
    // A connect that waits on a question is released here with a no or a cancel; otherwise it
    // would go on waiting for an answer the screen can no longer give.
    if (runtime->hostKeyAnswer) runtime->hostKeyAnswer->complete(false);
    if (runtime->inputAnswer) runtime->inputAnswer->complete(std::nullopt);
    // The feed was built on the channel, so it goes before the channel is closed, and before the
    // recording ends.
    runtime->feed.reset();
    finishRecording(*runtime);
    runtime->filesView.reset(); // with its transfers, unless a screen still shows it
    // Closing never fails the caller, and a channel that fails to close still lets the
    // connection close.
    try {
      if (runtime->channel) runtime->channel->close();
    } catch (const std::exception&) {
    }
    try {
      if (runtime->connection) runtime->connection->close();
    } catch (const std::exception&) {
    }
    // The handlers hold this manager and a bare channel pointer, and the emulator may be shared
    // beyond this runtime, so they are removed from it.
    if (const SessionState* session = byId(id); session && session->terminal) {
      session->terminal->setOutput({});
      session->terminal->setResize({});
    }
  }
  if (keep) {
    m_runtimes[id] = std::make_shared<Runtime>();
  } else {
    m_runtimes.erase(id);
  }
}

// Takes id by value because the task may outlive the caller's string.
Task<void> SessionManager::close(std::string id) {
  // The tab and its position are noted before anything is removed, since they decide what is shown
  // next.
  const std::optional<SessionTab> tab = m_tabs.tabOf(id);
  std::optional<std::size_t> position;
  const std::vector<SessionTab>& before = m_tabs.tabs().value();
  for (std::size_t i = 0; tab && i < before.size(); ++i) {
    if (before[i].id == tab->id) position = i;
  }
  // Runs while the session is still listed, because it looks up the terminal there to clear its
  // handlers.
  teardown(id, false);
  std::vector<SessionState> sessions = m_sessions.value();
  std::erase_if(sessions, [&](const SessionState& session) { return session.id == id; });
  m_sessions.set(std::move(sessions));
  m_tabs.remove(id);
  // Closing a session in the background leaves the active one alone.
  if (m_active.value() && m_active.value() != id) co_return;
  // The next session to show: the same tab's focused pane, else the tab now in its place (or
  // the last one), else none.
  const std::vector<SessionTab>& tabs = m_tabs.tabs().value();
  std::optional<std::string> next;
  if (tab && tab->panes.size() > 1) {
    // tab is the copy from before the removal, so the closed pane is still in it and must be
    // skipped. With panes a, b and c, closing a looks up the tab through b; closing c looks it up
    // through a.
    next = m_tabs.tabOf(tab->panes.front() == id ? tab->panes[1] : tab->panes.front())->focused;
  } else if (!tabs.empty()) {
    // With three tabs, closing the last gives position 2 with two tabs left, so min(2, 1) picks
    // the new last one. Closing the first gives 0, the tab that moved up.
    const std::size_t place = std::min(position.value_or(tabs.size() - 1), tabs.size() - 1);
    next = tabs[place].focused;
  }
  setActiveSession(next);
  co_return;
}

void SessionManager::closeSoon(const std::string& id) {
  soon([this, id] { m_work.spawn(close(id)); });
}

void SessionManager::closeTabSoon(const std::string& id) {
  soon([this, id] { m_work.spawn(closeTab(id)); });
}

Task<void> SessionManager::closeTab(std::string id) {
  // A copy, so the loop over its panes is not disturbed as each close() changes the tabs.
  const std::optional<SessionTab> tab = m_tabs.tabOf(id);
  if (!tab) co_return;
  for (const std::string& pane : tab->panes) co_await close(pane);
}

Task<void> SessionManager::closeOthers(std::string id) {
  const std::optional<SessionTab> kept = m_tabs.tabOf(id);
  // The ids are gathered first because each close() replaces the session list.
  std::vector<std::string> others;
  for (const SessionState& session : m_sessions.value()) {
    const bool inKept =
        kept && std::find(kept->panes.begin(), kept->panes.end(), session.id) != kept->panes.end();
    // The second test spares id even when no tab holds it.
    if (!inKept && session.id != id) others.push_back(session.id);
  }
  for (const std::string& other : others) co_await close(other);
  setActiveSession(id);
}

void SessionManager::closeAll() {
  // teardown() erases from m_runtimes, so the ids are copied before the loop that calls it.
  std::vector<std::string> ids;
  for (const auto& [id, runtime] : m_runtimes) ids.push_back(id);
  for (const std::string& id : ids) teardown(id, false);
  m_sessions.set({});
  m_tabs.clear();
  setActiveSession(std::nullopt);
}

void SessionManager::reconnect(const std::string& id) {
  const SessionState* session = byId(id);
  if (!session) return;
  // Comes before the update below, which swaps the emulator: the handlers have to be cleared from
  // the old one. The id and the place in the tabs stay as they are.
  teardown(id, true);
  update(id, [](SessionState& state) {
    state.phase = SessionPhase::connecting;
    state.error.reset();
    state.errorDetail.reset();
    state.authPrompt.reset();
    state.hostKeyPrompt.reset();
    // A new screen: the old one and its scrollback go.
    if (state.kind == SessionKind::terminal) state.terminal = std::make_shared<TerminalEmulator>();
  });
  connect(id);
}

std::optional<std::string> SessionManager::duplicate(const std::string& id,
                                                     std::optional<PaneAxis> axis) {
  const SessionState* session = byId(id);
  if (!session) return std::nullopt;
  // Set when a pane is wanted. id is also passed on as after, so a pane that finds no room becomes
  // a tab behind this one.
  const std::optional<std::string> beside = axis ? std::optional<std::string>(id) : std::nullopt;
  if (session->transport == SessionTransport::local) return openLocal(id, axis, beside);
  // A host session is opened again from its vault item, while the vault still has it.
  const std::optional<VaultItem> host =
      m_hosts && session->hostId ? m_hosts->host(*session->hostId) : std::nullopt;
  if (!host) return std::nullopt;
  // Built from the item as the vault holds it now, so a host renamed since gives the new session
  // its new name.
  return openHost(*host, session->kind, id, axis, beside);
}

// Tracking comes before the write, because track() reads the cursor's row before the Enter goes
// out. With panes a and b broadcasting, a line typed in a is tracked once, for a, and written to
// both.
void SessionManager::input(const std::string& id, std::string_view text) {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  if (!runtime) return;
  track(id, *runtime, text); // only here, not in the panes a broadcast also reaches
  std::vector<std::string> targets{id};
  if (const std::optional<SessionTab> tab = m_tabs.tabOf(id); tab && tab->broadcast) {
    targets = tab->panes;
  }
  for (const std::string& target : targets) writeTo(target, text);
}

// Updates the observable line, then offers a completed command to the history. The line is set
// only when it differs from the last one.
void SessionManager::track(const std::string& id, Runtime& runtime, std::string_view text) {
  const std::optional<std::string> completed = runtime.tracker.feed(text);
  std::optional<std::string> line = runtime.tracker.current();
  if (line != runtime.line.value()) runtime.line.set(std::move(line));
  const SessionState* session = byId(id);
  if (!completed || !m_history || !session) return;
  // The row under the cursor before the Enter reaches the host: it shows the command only if the
  // host echoed it.
  const std::string row = session->terminal ? session->terminal->cursorRowText() : "";
  if (shouldRemember(*completed, row)) {
    // Commands are filed per host; local shells, having no host id, share one key.
    m_history->add(session->hostId.value_or(std::string(CommandHistory::kLocalHost)), *completed);
  }
}

// The pointer leads into the runtime. A close or reconnect replaces that runtime, so ask again
// afterwards instead of keeping it.
const Observable<std::optional<std::string>>*
SessionManager::lineOf(const std::string& id) const {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  return runtime ? &runtime->line : nullptr;
}

void SessionManager::showAfterOutput(const std::string& id, std::string_view text) {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  // With a feed, the text queues behind output still waiting. Before a channel is attached there
  // is no queue, so it goes straight to the emulator.
  if (runtime && runtime->feed) {
    runtime->feed->show(text);
  } else if (const SessionState* session = byId(id); session && session->terminal) {
    session->terminal->write(text);
  }
}

// Text for a session that has no channel, such as one still connecting, is dropped and not kept
// for later.
void SessionManager::writeTo(const std::string& id, std::string_view text) {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  if (runtime && runtime->channel && !runtime->closed) runtime->channel->write(text);
}

void SessionManager::soon(std::function<void()> operation) {
  // The operation is passed as an argument, not captured: a coroutine lambda's captures live in
  // the lambda object, which is gone after this statement, while arguments are kept in the
  // coroutine's frame.
  m_work.spawn([](std::function<void()> run) -> Task<void> {
    co_await sleepFor(std::chrono::milliseconds(0));
    run();
  }(std::move(operation)));
}

std::size_t SessionManager::queuedOutput(const std::string& id) const {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  return runtime && runtime->feed ? runtime->feed->queued() : 0;
}

// Suspends the connection layer until resolveHostKey() or teardown() completes the answer. The
// arguments are taken by value so that they last through the wait.
Task<bool> SessionManager::askAboutHostKey(std::string id, std::shared_ptr<Runtime> runtime,
                                           HostKeyPrompt prompt) {
  if (!current(id, runtime)) co_return false;
  runtime->hostKeyAnswer = std::make_unique<Completer<bool>>(false);
  // Taken before the screens hear of the question: one may answer it at once.
  auto answer = runtime->hostKeyAnswer->wait();
  update(id, [&](SessionState& state) {
    state.phase = SessionPhase::awaitingHostKey;
    state.hostKeyPrompt = prompt;
  });
  co_return co_await std::move(answer);
}

Task<SessionManager::Answers>
SessionManager::askForInput(std::string id, std::shared_ptr<Runtime> runtime, AuthPrompt prompt) {
  if (!current(id, runtime)) co_return std::nullopt;
  // Completed by answerPrompt() with the user's input, or by teardown() with none.
  runtime->inputAnswer = std::make_unique<Completer<Answers>>(std::nullopt);
  auto answers = runtime->inputAnswer->wait(); // before the screens hear of the question
  update(id, [&](SessionState& state) {
    state.phase = SessionPhase::awaitingInput;
    state.authPrompt = prompt;
  });
  co_return co_await std::move(answers);
}

void SessionManager::resolveHostKey(const std::string& id, bool accept) {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  // A second answer to the same question finds no completer and is ignored.
  if (!runtime || !runtime->hostKeyAnswer || runtime->hostKeyAnswer->completed()) return;
  // The waiting step keeps the answer's state; the runtime lets go of it.
  const std::unique_ptr<Completer<bool>> answer = std::move(runtime->hostKeyAnswer);
  // The state changes before the answer is given: the waiting connect may go on at once and set a
  // phase of its own, which a later update would overwrite.
  update(id, [&](SessionState& state) {
    state.phase = accept ? SessionPhase::connecting : SessionPhase::failed;
    state.hostKeyPrompt.reset();
    state.error = accept ? std::nullopt : std::optional<std::string>(kKeyRefused);
  });
  answer->complete(accept);
}

void SessionManager::answerPrompt(const std::string& id, Answers answers) {
  const std::shared_ptr<Runtime> runtime = runtimeOf(id);
  if (!runtime || !runtime->inputAnswer || runtime->inputAnswer->completed()) return;
  const std::unique_ptr<Completer<Answers>> answer = std::move(runtime->inputAnswer);
  // A cancelled prompt also returns the session to connecting; the connection layer receives the
  // empty answer and decides how the attempt ends. As with the host key, the state is set before
  // the waiting step is released.
  update(id, [](SessionState& state) {
    state.phase = SessionPhase::connecting;
    state.authPrompt.reset();
  });
  answer->complete(std::move(answers));
}

} // namespace vesk
