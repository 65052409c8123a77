#pragma once

#include "app/core/async/completer.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// How a terminal channel ended.
struct ChannelEnd {
  bool clean = false;                 // an orderly end: the program or remote shell ended
  std::optional<int> exitCode;        // when one is known
  std::optional<std::string> message; // a sentence for the user, on unclean ends
  bool operator==(const ChannelEnd&) const = default;
};

// What every terminal session talks through, whatever its transport: the far side's output as a
// stream of chunks, input to it, the terminal's size, an end from this side, and one notice of
// how the channel ended. A channel is running when made; everything happens on the loop thread.
class TerminalChannel {
public:
  using DataListener = std::function<void(std::string_view)>;
  using ClosedListener = std::function<void()>;

  TerminalChannel() = default;
  TerminalChannel(const TerminalChannel&) = delete;
  TerminalChannel& operator=(const TerminalChannel&) = delete;
  virtual ~TerminalChannel() = default;

  // The one listener of the output. Output that arrived before it was set is handed over at once,
  // as is the close when the output already ended.
  void listen(DataListener onData, ClosedListener onClosed);

  virtual void write(std::string_view bytes) = 0;
  virtual void resize(int columns, int rows, int pixelWidth, int pixelHeight) = 0;
  // While paused the channel takes no more of the far side's output, so the far side is held
  // back by the transport's own flow control (a full terminal, a closed SSH window); resumed, it
  // takes it again. Output already taken still arrives.
  virtual void setPaused(bool paused) = 0;
  virtual void close() = 0;

  // Completes once, when the channel has ended for any reason; never with an error. One waiter.
  auto done() { return m_done.wait(); }
  bool ended() const { return m_done.completed(); }

protected:
  // For implementations: a chunk of the far side's output, the end of the output, the end.
  void emitOutput(std::string_view bytes);
  void endOutput();
  void finish(ChannelEnd end) { m_done.complete(std::move(end)); }

private:
  DataListener m_onData;
  ClosedListener m_onClosed;
  std::string m_held; // output not yet taken by a listener
  bool m_outputEnded = false;
  Completer<ChannelEnd> m_done{ChannelEnd{.clean = false}};
};

} // namespace vesk
