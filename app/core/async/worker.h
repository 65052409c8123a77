#pragma once

#include "app/core/async/resume_queue.h"

#include <glib.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace vesk {

// co_await onWorkerThread(fn): runs fn on a thread of its own and resumes the awaiting coroutine
// on the loop thread with fn's result (or its exception). fn must not touch loop-thread state.
// If the waiting coroutine goes away first, the thread still finishes and its result is dropped.
// The result is always released on the loop thread, so fn may hand loop-owned objects back in it.
template <typename Work> class WorkerAwaiter {
public:
  using Result = std::invoke_result_t<Work&>;

  explicit WorkerAwaiter(Work work) : m_work(std::move(work)) {}
  WorkerAwaiter(WorkerAwaiter&&) = default;
  ~WorkerAwaiter() {
    if (m_state) m_state->waiter = {};
  }

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> waiter) {
    m_state = std::make_shared<State>();
    m_state->waiter = waiter;
    m_state->context = g_main_context_ref_thread_default();
    std::thread([state = m_state, work = std::move(m_work)]() mutable {
      try {
        if constexpr (std::is_void_v<Result>) {
          work();
        } else {
          state->value.emplace(work());
        }
      } catch (...) {
        state->failure = std::current_exception();
      }
      GMainContext* context = state->context;
      GSource* source = g_idle_source_new();
      // The source takes this thread's share of the state: the last share goes on the loop.
      g_source_set_callback(source, &WorkerAwaiter::deliver,
                            new std::shared_ptr<State>(std::move(state)), &WorkerAwaiter::release);
      g_source_attach(source, context);
      g_source_unref(source);
    }).detach();
  }

  Result await_resume() {
    if (m_state->failure) std::rethrow_exception(m_state->failure);
    if constexpr (!std::is_void_v<Result>) return std::move(*m_state->value);
  }

private:
  struct Empty {};
  struct State {
    std::coroutine_handle<> waiter; // touched on the loop thread only
    GMainContext* context = nullptr;
    std::optional<std::conditional_t<std::is_void_v<Result>, Empty, Result>> value;
    std::exception_ptr failure;
    ~State() {
      if (context) g_main_context_unref(context);
    }
  };

  static gboolean deliver(gpointer data) {
    std::shared_ptr<State> state = *static_cast<std::shared_ptr<State>*>(data);
    if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {})) {
      detail::resumeSoon(waiter);
    }
    return G_SOURCE_REMOVE;
  }
  static void release(gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); }

  Work m_work;
  std::shared_ptr<State> m_state;
};

template <typename Work> WorkerAwaiter<Work> onWorkerThread(Work work) {
  return WorkerAwaiter<Work>(std::move(work));
}

} // namespace vesk
