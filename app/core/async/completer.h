#pragma once

#include "app/core/async/resume_queue.h"
#include "app/core/source_handle.h"

#include <cassert>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace vesk {

// A one-shot answer to a question asked of someone else (a host key to trust, a prompt to
// fill in). The first answer wins; later ones are ignored. When the owner destroys the completer
// unanswered, the fallback given at construction is the answer, so a waiter never hangs.
// The waiter is resumed on a later turn of the loop, never from inside complete().
template <typename T> class Completer {
public:
  explicit Completer(T fallback)
      : m_state(std::make_shared<State>()), m_fallback(std::move(fallback)) {}
  Completer(const Completer&) = delete;
  Completer& operator=(const Completer&) = delete;
  ~Completer() { complete(std::move(m_fallback)); }

  // Gives the answer; false when one was given already.
  bool complete(T answer) {
    if (m_state->answer) return false;
    m_state->answer.emplace(std::move(answer));
    if (m_state->waiter) {
      State* state = m_state.get();
      m_state->resume = SourceHandle::idle([state] {
        if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {})) {
          detail::resumeSoon(waiter);
        }
        return false;
      });
    }
    return true;
  }

  bool completed() const noexcept { return m_state->answer.has_value(); }

  // Awaitable by one waiter; an answer that is already there is taken without suspending.
  auto wait() {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool suspended = false;
      ~Awaiter() {
        if (suspended && state->waiter) {
          state->waiter = {};
          state->resume.reset();
        }
      }
      bool await_ready() const noexcept { return state->answer.has_value(); }
      void await_suspend(std::coroutine_handle<> waiter) noexcept {
        assert(!state->waiter && "a Completer has one waiter");
        state->waiter = waiter;
        suspended = true;
      }
      T await_resume() { return *state->answer; }
    };
    return Awaiter{m_state};
  }

private:
  struct State {
    std::optional<T> answer;
    std::coroutine_handle<> waiter;
    SourceHandle resume;
  };
  std::shared_ptr<State> m_state;
  T m_fallback;
};

} // namespace vesk
