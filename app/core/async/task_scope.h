#pragma once

#include "app/core/async/task.h"

#include <coroutine>
#include <unordered_set>

namespace vesk {

// Owns detached work: "start this and do not wait for it". Each spawned task runs at once (or,
// when spawned from inside a coroutine, as soon as that one suspends). When the scope's owner
// is destroyed the scope destroys every task still running, which cancels them; a failure that
// escapes a task reaches the unhandled-failure capture, so nothing is lost silently.
// Never destroy a scope from inside one of its own tasks.
class TaskScope {
public:
  TaskScope() = default;
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  ~TaskScope();

  void spawn(Task<void> task);
  std::size_t running() const noexcept { return m_running.size(); }

private:
  std::unordered_set<void*> m_running;
};

} // namespace vesk
