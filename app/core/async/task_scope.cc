#include "app/core/async/task_scope.h"

#include "app/core/async/started_task.h"
#include "app/core/async/unhandled_failure.h"

#include <utility>
#include <vector>

namespace vesk {

TaskScope::~TaskScope() {
  std::vector<void*> frames(m_running.begin(), m_running.end());
  m_running.clear();
  for (void* frame : frames) std::coroutine_handle<>::from_address(frame).destroy();
}

void TaskScope::spawn(Task<void> task) {
  detail::StartedTask started = detail::StartedTask::drive(std::move(task));
  std::coroutine_handle<> frame = started.release();
  m_running.insert(frame.address());
  detail::StartedTask::begin(frame, [this](std::coroutine_handle<> self,
                                           std::exception_ptr failure) {
    m_running.erase(self.address());
    self.destroy();
    if (failure) reportUnhandledFailure(failure);
  });
}

} // namespace vesk
