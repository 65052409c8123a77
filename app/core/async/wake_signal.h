#pragma once

#include "app/core/async/resume_queue.h"

#include <algorithm>
#include <coroutine>
#include <vector>

namespace vesk {

// Wakes every coroutine waiting on it: "something happened, look again". A waiter destroyed
// before the signal leaves the list; a signal destroyed first wakes its waiters, which then find
// their source gone. Loop thread only.
class WakeSignal {
  struct Awaiter;

public:
  WakeSignal() = default;
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  ~WakeSignal() { wakeAll(); }

  Awaiter wait() { return Awaiter{this}; }

  void wakeAll() {
    std::vector<std::coroutine_handle<>> handles;
    for (Awaiter* waiter : m_waiters) {
      waiter->signal = nullptr;
      handles.push_back(waiter->handle);
    }
    m_waiters.clear();
    detail::resumeAllSoon(handles); // a woken waiter may end another's frame before it runs
  }

private:
  struct Awaiter {
    WakeSignal* signal;
    std::coroutine_handle<> handle;
    Awaiter(WakeSignal* owner) : signal(owner) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
      if (signal && handle) std::erase(signal->m_waiters, this);
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
      handle = waiter;
      signal->m_waiters.push_back(this);
    }
    void await_resume() const noexcept {}
  };

  std::vector<Awaiter*> m_waiters;
};

} // namespace vesk
