#include "app/core/terminal/pty_channel.h"

#include "app/core/home_folder.h"

#include <fcntl.h>
#include <sodium.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h> // pidfd calls: glibc 2.36 declares them without C linkage for C++
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vesk {
namespace {

// Output taken per wake-up at most, so a flood of output never holds the loop for long.
constexpr std::size_t kReadBudget = 1 << 20;

[[noreturn]] void failToStart(const std::string& reason) {
  throw std::runtime_error("Failed to create PTY: " + reason);
}

void setSize(int master, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(std::max(columns, 1));
  size.ws_row = static_cast<unsigned short>(std::max(rows, 1));
  ::ioctl(master, TIOCSWINSZ, &size);
}

// In the child, after its standard streams are the terminal and before exec: a session of its
// own whose controlling terminal is that terminal.
void becomeSessionLeader(gpointer) {
  ::setsid();
  ::ioctl(STDIN_FILENO, TIOCSCTTY, 0);
}

// Our whole environment, TERM and COLORTERM for a modern terminal, then the caller's entries.
gchar** childEnvironment(const std::map<std::string, std::string>& extra) {
  gchar** environment = g_get_environ();
  environment = g_environ_setenv(environment, "TERM", "xterm-256color", TRUE);
  environment = g_environ_setenv(environment, "COLORTERM", "truecolor", TRUE);
  for (const auto& [name, value] : extra) {
    environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
  }
  if (!g_environ_getenv(environment, "LANG")) {
    environment = g_environ_setenv(environment, "LANG", "en_US.UTF-8", TRUE);
  }
  return environment;
}

// How long a hung-up program may take to end before it is killed.
constexpr std::chrono::seconds kHangUpGrace(2);

// Hangs the terminal up, as closing a terminal window does: the program in the foreground and
// the shell (the session's leader) get SIGHUP, then the terminal goes. A shell ignores SIGTERM
// but ends on a hang-up, and passes it on to its jobs.
PtyChannel::HungUp hangUp(UniqueFd& master, GPid pid, UniqueFd leader) {
  const pid_t foreground = ::tcgetpgrp(master.get());
  if (foreground > 0) ::kill(-foreground, SIGHUP);
  ::kill(pid, SIGHUP);
  master.reset();
  return {.leader = std::move(leader), .pid = pid, .foreground = foreground};
}

// Kills what outlived the hang-up's grace: the leader's process group and the foreground's.
// Only while the leader exists (reaped or not, it holds its group's number), so never the next
// owner of a reaped number.
void killLeftovers(const PtyChannel::HungUp& program) {
  if (!program.leader || ::syscall(SYS_pidfd_send_signal, program.leader.get(), SIGKILL, nullptr, 0) != 0) return;
  ::kill(-program.pid, SIGKILL);
  if (program.foreground > 0) ::kill(-program.foreground, SIGKILL);
}

// A hung-up child nobody waits for any more: reaped when it ends, its leftovers killed after the
// grace.
void endLater(PtyChannel::HungUp program) {
  struct Ending {
    PtyChannel::HungUp program;
    guint killer = 0;
  };
  auto* ending = new Ending{.program = std::move(program)};
  ending->killer = g_timeout_add_seconds(
      kHangUpGrace.count(),
      [](gpointer data) {
        auto* self = static_cast<Ending*>(data);
        killLeftovers(self->program);
        self->killer = 0;
        return G_SOURCE_REMOVE;
      },
      ending);
  g_child_watch_add(
      ending->program.pid,
      [](GPid ended, gint, gpointer data) {
        auto* self = static_cast<Ending*>(data);
        if (self->killer) g_source_remove(self->killer);
        g_spawn_close_pid(ended);
        delete self;
      },
      ending);
}

} // namespace

std::unique_ptr<PtyChannel> PtyChannel::start(const std::string& executable,
                                              const std::vector<std::string>& arguments,
                                              int columns, int rows,
                                              const std::map<std::string, std::string>& environment,
                                              const std::optional<std::string>& workingDirectory) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) failToStart(std::strerror(errno));
  std::array<char, 128> name{};
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0 ||
      ::ptsname_r(master.get(), name.data(), name.size()) != 0) {
    failToStart(std::strerror(errno));
  }
  UniqueFd terminal(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal) failToStart(std::strerror(errno));
  setSize(master.get(), columns, rows);

  std::vector<gchar*> argv;
  argv.push_back(const_cast<gchar*>(executable.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);
  gchar** envp = childEnvironment(environment);
  GPid pid = 0;
  GError* error = nullptr;
  const gboolean started = g_spawn_async_with_pipes_and_fds(
      workingDirectory ? workingDirectory->c_str() : nullptr, argv.data(), envp,
      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH_FROM_ENVP), becomeSessionLeader,
      nullptr, terminal.get(), terminal.get(), terminal.get(), nullptr, nullptr, 0, &pid, nullptr,
      nullptr, nullptr, &error);
  // The environment may carry a secret (Mosh's session key): wiped before it is freed.
  for (gchar** entry = envp; *entry; ++entry) sodium_memzero(*entry, std::strlen(*entry));
  g_strfreev(envp);
  if (!started) {
    const std::string reason = error->message;
    g_error_free(error);
    failToStart(reason);
  }
  const int flags = ::fcntl(master.get(), F_GETFL);
  ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<PtyChannel>(new PtyChannel(std::move(master), pid));
}

std::unique_ptr<PtyChannel> PtyChannel::localShell(int columns, int rows) {
  const std::optional<std::string> home = homeFolder();
  const char* shell = g_getenv("SHELL");
  return start(shell ? shell : "/bin/bash", {"-l"}, columns, rows, {}, home);
}

PtyChannel::PtyChannel(UniqueFd master, GPid pid)
    : m_master(std::move(master)), m_pid(pid), m_leader(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
  watchOutput();
  m_childWatch = g_child_watch_add(
      m_pid,
      [](GPid, gint status, gpointer self) {
        static_cast<PtyChannel*>(self)->childExited(status);
      },
      this);
}

PtyChannel::~PtyChannel() {
  if (!m_running) return;
  g_source_remove(m_childWatch);
  m_killer.reset();
  endLater(m_hungUp ? std::move(*m_hungUp) : hangUp(m_master, m_pid, std::move(m_leader)));
}

void PtyChannel::watchOutput() {
  m_reader = SourceHandle::fdWatch(m_master.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   [this](GIOCondition) { return readAvailable(); });
}

void PtyChannel::setPaused(bool paused) {
  if (paused == m_paused) return;
  m_paused = paused;
  if (paused) {
    m_reader.reset();
  } else if (m_running && !m_hungUp) {
    watchOutput();
  }
}

bool PtyChannel::readAvailable() {
  std::array<char, 65536> buffer;
  for (std::size_t taken = 0; taken < kReadBudget;) {
    if (m_paused) return false; // the listener paused the output while taking a chunk
    const ssize_t count = ::read(m_master.get(), buffer.data(), buffer.size());
    if (count > 0) {
      taken += static_cast<std::size_t>(count);
      emitOutput(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return true;
    // End of file, or EIO: every program holding the terminal has closed it.
    m_reader.reset();
    endOutput();
    return false;
  }
  return true;
}

void PtyChannel::write(std::string_view bytes) {
  if (!m_running || !m_master || bytes.empty()) return;
  m_input.append(bytes);
  flushInput();
}

void PtyChannel::flushInput() {
  while (!m_input.empty()) {
    const ssize_t count = ::write(m_master.get(), m_input.data(), m_input.size());
    if (count > 0) {
      m_input.erase(0, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) break;
    m_input.clear(); // the terminal is gone; nothing will take it
  }
  if (m_input.empty()) {
    m_writer.reset();
  } else if (!m_writer.active()) {
    m_writer = SourceHandle::fdWatch(m_master.get(), G_IO_OUT, [this](GIOCondition) {
      flushInput();
      return m_writer.active();
    });
  }
}

void PtyChannel::resize(int columns, int rows, int, int) {
  if (m_running && m_master) setSize(m_master.get(), columns, rows);
}

void PtyChannel::close() {
  if (!m_running || m_hungUp) return;
  m_reader.reset();
  m_writer.reset();
  m_input.clear();
  m_hungUp = hangUp(m_master, m_pid, std::move(m_leader));
  m_killer = SourceHandle::timeout(kHangUpGrace, [this] {
    killLeftovers(*m_hungUp);
    return false;
  });
  endOutput(); // last: its listener may drop this channel
}

void PtyChannel::childExited(int waitStatus) {
  m_running = false;
  m_killer.reset();
  g_spawn_close_pid(m_pid);
  // What the program wrote just before it ended is still in the terminal: take it first, also
  // while paused (it is no more than the terminal holds).
  if (m_reader.active() || (m_paused && !m_hungUp)) {
    m_paused = false;
    readAvailable();
  }
  m_writer.reset();
  m_input.clear();
  const int code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  finish(ChannelEnd{.clean = true, .exitCode = code});
}

} // namespace vesk
