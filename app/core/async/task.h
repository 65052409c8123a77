#pragma once

#include "app/core/async/resume_queue.h"

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace vesk {

template <typename T = void> class Task;

namespace detail {

template <typename Promise> struct TaskFinalAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Promise> self) noexcept {
    if (std::coroutine_handle<> continuation = self.promise().continuation) {
      resumeSoon(continuation);
    }
  }
  void await_resume() const noexcept {}
};

template <typename Derived> struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr failure;

  TaskPromiseBase() = default;
  TaskPromiseBase(const TaskPromiseBase&) = delete;
  ~TaskPromiseBase() {
    cancelResume(std::coroutine_handle<Derived>::from_promise(static_cast<Derived&>(*this)));
  }

  std::suspend_always initial_suspend() const noexcept { return {}; }
  TaskFinalAwaiter<Derived> final_suspend() const noexcept { return {}; }
  void unhandled_exception() noexcept { failure = std::current_exception(); }
};

template <typename T> struct TaskPromise : TaskPromiseBase<TaskPromise<T>> {
  std::optional<T> value;

  Task<T> get_return_object() noexcept;
  template <typename U> void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
  T take() {
    if (this->failure) std::rethrow_exception(this->failure);
    return std::move(*value);
  }
};

template <> struct TaskPromise<void> : TaskPromiseBase<TaskPromise<void>> {
  Task<void> get_return_object() noexcept;
  void return_void() const noexcept {}
  void take() const {
    if (this->failure) std::rethrow_exception(this->failure);
  }
};

} // namespace detail

// A lazy, move-only coroutine: it starts when awaited and resumes its one awaiting caller when
// it finishes. A failure travels as an exception to that caller. Destroying a Task that has not
// finished destroys its frame, and with it everything the frame awaits: that is cancellation.
//
// Coroutine parameters are taken by value (a lazy task outlives its caller's temporaries).
// g++ 12 frees an aggregate temporary made inside a co_await expression wrongly: a braced
// record (`co_await open({.title = "x"})`) or a lambda that captures values needing
// destruction (`co_await onWorkerThread([text] {...})`). Name such a value in a local first
// and move it in.
template <typename T> class [[nodiscard]] Task {
public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (m_handle) m_handle.destroy();
      m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (m_handle) m_handle.destroy();
  }

  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> caller) noexcept {
        handle.promise().continuation = caller;
        detail::resumeSoon(handle);
      }
      T await_resume() { return handle.promise().take(); }
    };
    return Awaiter{m_handle};
  }

private:
  friend promise_type;
  explicit Task(Handle handle) noexcept : m_handle(handle) {}
  Handle m_handle;
};

namespace detail {

template <typename T> Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

} // namespace detail
} // namespace vesk
