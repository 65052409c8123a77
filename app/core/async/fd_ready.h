#pragma once

#include "app/core/source_handle.h"

#include <glib.h>

#include <coroutine>

namespace vesk {

// co_await fdReady(fd, G_IO_IN): resumes when the descriptor is ready for any of the asked
// conditions (or has hung up or failed) and gives the conditions that were seen.
class FdReadyAwaiter {
public:
  FdReadyAwaiter(int fd, GIOCondition wanted) : m_fd(fd), m_wanted(wanted) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter);
  GIOCondition await_resume() const noexcept { return m_seen; }

private:
  int m_fd;
  GIOCondition m_wanted;
  GIOCondition m_seen = GIOCondition(0);
  SourceHandle m_watch;
};

inline FdReadyAwaiter fdReady(int fd, GIOCondition wanted) { return FdReadyAwaiter(fd, wanted); }

} // namespace vesk
