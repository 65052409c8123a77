#pragma once

#include "app/core/async/resume_queue.h"
#include "app/core/async/task.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace vesk::detail {

// Runs a Task<void> without an awaiting coroutine: start() begins it, and when it ends the
// owner's callback learns how (a null exception_ptr for success). The frame then waits, ended,
// until its owner destroys it, which it may do from inside that callback.
class StartedTask {
public:
  using Done = std::function<void(std::coroutine_handle<>, std::exception_ptr)>;

  struct promise_type {
    Done onDone;
    std::exception_ptr failure;

    ~promise_type() {
      cancelResume(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    StartedTask get_return_object() noexcept {
      return StartedTask(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    auto final_suspend() const noexcept {
      struct Finished {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<promise_type> self) noexcept {
          // The callback may destroy this frame: take what it needs out first.
          Done done = std::move(self.promise().onDone);
          std::exception_ptr failure = self.promise().failure;
          if (done) done(self, failure);
        }
        void await_resume() const noexcept {}
      };
      return Finished{};
    }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { failure = std::current_exception(); }
  };

  static StartedTask drive(Task<void> task) { co_await std::move(task); }

  StartedTask(StartedTask&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  StartedTask& operator=(StartedTask&& other) noexcept {
    if (this != &other) {
      reset();
      m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
  }
  ~StartedTask() { reset(); }

  // Starts the task; the callback must not destroy the frame (this object does that).
  void start(Done onDone) { begin(m_handle, std::move(onDone)); }

  // Hands the frame over to a caller that starts it with begin() and destroys it itself.
  std::coroutine_handle<> release() noexcept { return std::exchange(m_handle, {}); }
  static void begin(std::coroutine_handle<> frame, Done onDone) {
    auto typed = std::coroutine_handle<promise_type>::from_address(frame.address());
    typed.promise().onDone = std::move(onDone);
    resumeSoon(frame);
  }
  void reset() noexcept {
    if (m_handle) std::exchange(m_handle, {}).destroy();
  }

private:
  explicit StartedTask(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
  std::coroutine_handle<promise_type> m_handle;
};

} // namespace vesk::detail
