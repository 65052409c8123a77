#pragma once

#include "app/core/async/started_task.h"
#include "app/core/async/task.h"
#include "app/core/source_handle.h"

#include <chrono>
#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vesk {

// What withTimeout raises when the limit passes first; callers turn it into their own message.
class TimeoutError : public std::runtime_error {
public:
  TimeoutError() : std::runtime_error("The operation did not finish in time.") {}
};

namespace detail {

// Runs a task against a timer. Whichever ends first resumes the waiter; when the timer wins the
// task's frame is destroyed at once, which cancels everything it was waiting for.
template <typename T> class TimeoutRace {
public:
  TimeoutRace(Task<T> task, std::chrono::milliseconds limit)
      : m_runner(StartedTask::drive(store(std::move(task), m_value))), m_limit(limit) {}

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> waiter) {
    m_timer = SourceHandle::timeout(m_limit, [this, waiter] {
      m_timedOut = true;
      m_runner.reset();
      resumeSoon(waiter);
      return false;
    });
    m_runner.start([this, waiter](std::coroutine_handle<>, std::exception_ptr failure) {
      m_failure = failure;
      m_timer.reset();
      resumeSoon(waiter);
    });
  }

  T await_resume() {
    if (m_timedOut) throw TimeoutError();
    if (m_failure) std::rethrow_exception(m_failure);
    if constexpr (!std::is_void_v<T>) return std::move(*m_value);
  }

private:
  struct Empty {};
  using Slot = std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>>;

  static Task<void> store(Task<T> task, Slot& slot) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      slot.emplace();
    } else {
      slot.emplace(co_await std::move(task));
    }
  }

  Slot m_value; // declared before m_runner, which refers to it
  StartedTask m_runner;
  std::chrono::milliseconds m_limit;
  SourceHandle m_timer;
  bool m_timedOut = false;
  std::exception_ptr m_failure;
};

} // namespace detail

// Awaits task, or raises TimeoutError (and cancels the task) once limit has passed.
template <typename T> Task<T> withTimeout(Task<T> task, std::chrono::milliseconds limit) {
  co_return co_await detail::TimeoutRace<T>(std::move(task), limit);
}

template <> inline Task<void> withTimeout(Task<void> task, std::chrono::milliseconds limit) {
  co_await detail::TimeoutRace<void>(std::move(task), limit);
}

} // namespace vesk
