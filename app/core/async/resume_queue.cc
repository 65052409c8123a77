#include "app/core/async/resume_queue.h"

#include <algorithm>
#include <deque>

namespace vesk::detail {
namespace {

struct ResumeQueue {
  std::deque<std::coroutine_handle<>> pending;
  bool draining = false;
};

ResumeQueue& queue() {
  thread_local ResumeQueue instance;
  return instance;
}

} // namespace

namespace {

void drain(ResumeQueue& q) noexcept {
  if (q.draining) return;
  q.draining = true;
  while (!q.pending.empty()) {
    std::coroutine_handle<> next = q.pending.front();
    q.pending.pop_front();
    next.resume();
  }
  q.draining = false;
}

} // namespace

void resumeSoon(std::coroutine_handle<> handle) noexcept {
  ResumeQueue& q = queue();
  q.pending.push_back(handle);
  drain(q);
}

void resumeAllSoon(const std::vector<std::coroutine_handle<>>& handles) noexcept {
  ResumeQueue& q = queue();
  q.pending.insert(q.pending.end(), handles.begin(), handles.end());
  drain(q);
}

void cancelResume(std::coroutine_handle<> handle) noexcept {
  ResumeQueue& q = queue();
  std::erase(q.pending, handle);
}

} // namespace vesk::detail
