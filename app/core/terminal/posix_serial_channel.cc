/*
 * Runs a serial device as a PolledChannel with separate paths for the two directions. open has
 * stty configure the line, opens the device for writing, then starts cat on the same path; the
 * channel reads cat's output pipe and writes straight to the device. When the channel ends,
 * release stops cat and closes the device.
 */
#include "app/core/terminal/posix_serial_channel.h"

#include "app/core/async/gio_call.h"
#include "app/core/failure.h"
#include "app/core/sentence.h"
#include "app/core/terminal/serial_line_settings.h"

#include <gio/gunixinputstream.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace vesk {
namespace {

constexpr char kClosedAtTheOtherEnd[] = "The serial port was closed at the other end.";

// Starts a program without a shell, so a path with spaces stays one argument. argv only points
// into arguments, which must outlive the spawn call. A failed start throws std::runtime_error with
// GLib's message, copied before the error is freed.
ObjectPtr<GSubprocess> start(const std::vector<std::string>& arguments, GSubprocessFlags flags) {
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  auto process = ObjectPtr<GSubprocess>::adopt(g_subprocess_newv(argv.data(), flags, &error));
  if (!process) {
    const std::string reason = error->message;
    g_error_free(error);
    throw std::runtime_error(reason);
  }
  return process;
}

// Runs stty on the device; gives its complaint when it refuses, else nothing.
Task<std::optional<std::string>> setUp(std::string path, SerialSettings settings) {
  ObjectPtr<GSubprocess> stty =
      start(sttyArgumentsOf(path, settings),
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  auto call = [stty](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_subprocess_communicate_utf8_async(stty.get(), nullptr, cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(call));
  char* errors = nullptr;
  GError* error = nullptr;
  // False means the exchange with the process failed; how stty itself ended is examined below.
  if (!g_subprocess_communicate_utf8_finish(stty.get(), result.get(), nullptr, &errors, &error)) {
    const std::string reason = error->message;
    g_error_free(error);
    co_return reason;
  }
  const std::string complaint = errors ? errors : "";
  g_free(errors);
  // The exit status is only meaningful after a normal exit, so that is asked first. An stty killed
  // by a signal counts as a refusal, even if its complaint is an empty string.
  if (g_subprocess_get_if_exited(stty.get()) && g_subprocess_get_exit_status(stty.get()) == 0) {
    co_return std::nullopt;
  }
  co_return complaint;
}

} // namespace

Task<std::unique_ptr<TerminalChannel>> PosixSerialChannel::open(std::string path,
                                                                SerialSettings settings) {
  // settings is a by-value parameter kept in the coroutine frame, so this reference stays valid
  // across the co_await.
  const std::string& device = settings.device;
  if (const std::optional<std::string> refused = co_await setUp(path, settings)) {
    throw SerialFailure(
        asSentence("Could not set up " + device + " for " + settings.summary() + ". " + *refused));
  }
  // O_NOCTTY keeps the device from becoming our controlling terminal, and O_NONBLOCK makes a full
  // line report EAGAIN, which FdWriter needs in order to wait without blocking the loop.
  UniqueFd written(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!written) {
    throw SerialFailure(asSentence("Could not open " + device + ". " + std::strerror(errno)) +
                        kSerialDialout);
  }
  ObjectPtr<GSubprocess> cat =
      start({"cat", path},
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  co_return std::unique_ptr<TerminalChannel>(
      new PosixSerialChannel(std::move(cat), std::move(written)));
}

// The base is built first, while device still owns the descriptor; moving it into m_device later
// keeps the same number. m_cat has to be declared before m_output, whose initialiser uses it.
PosixSerialChannel::PosixSerialChannel(ObjectPtr<GSubprocess> cat, UniqueFd device)
    : PolledChannel(device.get(), FdWriter::writesTo(device.get(), false), kSerialWriteFailed),
      m_cat(std::move(cat)), m_output(g_unix_input_stream_get_fd(
                                 G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(m_cat.get())))),
      m_device(std::move(device)) {
  watch(m_output);
}

PosixSerialChannel::~PosixSerialChannel() {
  // A channel dropped without an end never ran release, so cat is stopped here.
  if (!ended()) g_subprocess_send_signal(m_cat.get(), SIGTERM);
}

bool PosixSerialChannel::readAvailable(GIOCondition) {
  std::array<char, 65536> buffer;
  // One read of at most 65536 bytes per wake-up keeps a busy line from holding the loop.
  const ssize_t count = ::read(m_output, buffer.data(), buffer.size());
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) {
    // cat ended: the device hung up (or could not be read).
    end(ChannelEnd{.clean = false, .message = count == 0 ? kClosedAtTheOtherEnd : kSerialStopped});
    return false;
  }
  // The listener may pause or end the channel here; returning true is still fine, as watchInput
  // checks stopped() afterwards.
  emitOutput(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  return true;
}

void PosixSerialChannel::release() {
  g_subprocess_send_signal(m_cat.get(), SIGTERM);
  // Unsent output is dropped, so the close does not wait for a line that may never drain.
  tcflush(m_device.get(), TCOFLUSH);
  // Closed last: tcflush needs the descriptor open, and end has already stopped the writer that
  // uses its number.
  m_device = UniqueFd();
}

} // namespace vesk
