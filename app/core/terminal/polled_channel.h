#pragma once

#include "app/core/source_handle.h"
#include "app/core/terminal/fd_writer.h"
#include "app/core/terminal/terminal_channel.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// A terminal channel that reads one descriptor on the loop and writes through a queued writer:
// pausing stops the reading, the first end wins and stops both.
class PolledChannel : public TerminalChannel {
public:
  void write(std::string_view bytes) override { send(bytes); }
  void setPaused(bool paused) override;
  void close() override { end(ChannelEnd{.clean = true}); }

protected:
  // writeFailure: the end after a failed write; none leaves the end to the reader.
  PolledChannel(int writeFd, FdWriter::WriteSome writeSome,
                std::optional<std::string> writeFailure);

  // Starts reading readFd (once the transport is ready).
  void watch(int readFd);
  // What readFd has for the channel: false once it ended, or while paused.
  virtual bool readAvailable(GIOCondition condition) = 0;
  // Lets go of the transport, once, at the end.
  virtual void release() = 0;

  void send(std::string_view bytes);
  // Bytes sent that the descriptor has not taken yet.
  std::size_t unsent() const { return m_writer.waiting(); }
  void end(ChannelEnd how);
  bool stopped() const { return m_paused || m_ended; }

private:
  void watchInput();

  FdWriter m_writer;
  int m_readFd = -1;
  bool m_paused = false;
  bool m_ended = false;
  SourceHandle m_reader;
};

} // namespace vesk
