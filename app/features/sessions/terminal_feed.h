#pragma once

#include "app/core/terminal/terminal_channel.h"
#include "app/features/sessions/feed_pacer.h"

#include <vte/vte.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vesk {

// Carries a channel's output into a terminal emulator without ever holding the loop: the
// emulator parses everything it is given in one go, so it gets a round at a time, once it has
// shown the last (see feed_pacer.h), and while too much waits the channel is paused (the far
// side then slows down, and Ctrl+C is seen at once).
class TerminalFeed {
public:
  static constexpr std::size_t kPauseAbove = 1024 * 1024;
  static constexpr std::size_t kResumeBelow = kPauseAbove / 2;
  // The most that ever waits: a pause takes effect after the chunk being read (a channel reads
  // at most 64 KiB at a time).
  static constexpr std::size_t kMostQueued = kPauseAbove + 64 * 1024;

  // Listens to the channel's output; observe sees each piece as the emulator gets it (for a
  // recording).
  TerminalFeed(VteTerminal* terminal, TerminalChannel& channel, FeedPacer& pacer,
               std::function<void(std::string_view)> observe = {});
  ~TerminalFeed();
  TerminalFeed(const TerminalFeed&) = delete;
  TerminalFeed& operator=(const TerminalFeed&) = delete;

  std::size_t queued() const { return m_queue.size() - m_offset; }
  // Gives the emulator text of this side's own after what waits.
  void show(std::string_view text) { take(text); }
  // Calls drained once everything taken so far has been given to the emulator (at once when
  // nothing waits), or when the feed goes.
  void whenDrained(std::function<void()> drained);

  // The pacer's tick: gives the emulator up to share of what waits, once it has shown the last
  // round; with nothing left, leaves the pacer and calls whoever waits for the drain. True when
  // it gave a round.
  bool pace(std::size_t share);

private:
  void take(std::string_view bytes);
  void give(std::size_t share);
  void drain();
  static void onShown(VteTerminal*, gpointer self);

  VteTerminal* m_terminal;
  TerminalChannel& m_channel;
  FeedPacer& m_pacer;
  std::function<void(std::string_view)> m_observe;
  std::function<void()> m_drained;
  std::string m_queue;
  std::size_t m_offset = 0; // what of m_queue was given already
  bool m_paused = false;
  bool m_scheduled = false; // the pacer paces it every tick
  bool m_shown = true;      // the emulator has shown the last round
  int m_ticksWaited = 0;    // for the last round to show
};

} // namespace vesk
