#pragma once

#include "app/core/source_handle.h"

#include <chrono>
#include <coroutine>

namespace vesk {

// co_await sleepFor(d): resumes on the loop after d. Even a zero delay lets the loop turn once.
class SleepAwaiter {
public:
  explicit SleepAwaiter(std::chrono::milliseconds delay) : m_delay(delay) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter);
  void await_resume() const noexcept {}

private:
  std::chrono::milliseconds m_delay;
  SourceHandle m_timer;
};

inline SleepAwaiter sleepFor(std::chrono::milliseconds delay) { return SleepAwaiter(delay); }

} // namespace vesk
