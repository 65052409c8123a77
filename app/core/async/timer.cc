#include "app/core/async/timer.h"

#include "app/core/async/resume_queue.h"

namespace vesk {

void SleepAwaiter::await_suspend(std::coroutine_handle<> waiter) {
  m_timer = SourceHandle::timeout(m_delay, [waiter] {
    detail::resumeSoon(waiter);
    return false;
  });
}

} // namespace vesk
