#include "app/core/async/fd_ready.h"

#include "app/core/async/resume_queue.h"

namespace vesk {

void FdReadyAwaiter::await_suspend(std::coroutine_handle<> waiter) {
  const auto watched = GIOCondition(m_wanted | G_IO_HUP | G_IO_ERR | G_IO_NVAL);
  m_watch = SourceHandle::fdWatch(m_fd, watched, [this, waiter](GIOCondition seen) {
    m_seen = seen;
    detail::resumeSoon(waiter);
    return false;
  });
}

} // namespace vesk
