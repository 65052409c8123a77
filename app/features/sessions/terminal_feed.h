#pragma once

#include "app/core/source_handle.h"
#include "app/core/terminal/terminal_channel.h"

#include <vte/vte.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vesk {

// Carries a channel's output into a terminal emulator without ever holding the loop: the
// emulator parses everything it is given in one go, so it gets a slice per tick, and while too
// much waits the channel is paused (the far side then slows down, and Ctrl+C is seen at once).
class TerminalFeed {
public:
  static constexpr std::size_t kSliceBytes = 64 * 1024; // given to the emulator per tick
  static constexpr std::chrono::milliseconds kTick{8};
  static constexpr std::size_t kPauseAbove = 256 * 1024;
  static constexpr std::size_t kResumeBelow = 64 * 1024;
  // The most that ever waits: a pause takes effect after the chunk being read (a channel reads
  // at most 64 KiB at a time).
  static constexpr std::size_t kMostQueued = kPauseAbove + 64 * 1024;

  // Listens to the channel's output; observe sees each piece as the emulator gets it (for a
  // recording).
  TerminalFeed(VteTerminal* terminal, TerminalChannel& channel,
               std::function<void(std::string_view)> observe = {});
  ~TerminalFeed();
  TerminalFeed(const TerminalFeed&) = delete;
  TerminalFeed& operator=(const TerminalFeed&) = delete;

  std::size_t queued() const { return m_queue.size() - m_offset; }
  // Calls drained once everything taken so far has been given to the emulator (at once when
  // nothing waits), or when the feed goes.
  void whenDrained(std::function<void()> drained);

private:
  void take(std::string_view bytes);
  void giveSlice();
  bool tick(); // true while more waits
  void drain();

  VteTerminal* m_terminal;
  TerminalChannel& m_channel;
  std::function<void(std::string_view)> m_observe;
  std::function<void()> m_drained;
  std::string m_queue;
  std::size_t m_offset = 0; // what of m_queue was given already
  bool m_paused = false;
  SourceHandle m_ticker;
};

} // namespace vesk
