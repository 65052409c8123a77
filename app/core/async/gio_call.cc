#include "app/core/async/gio_call.h"

#include "app/core/async/resume_queue.h"

namespace vesk {

GioCall::~GioCall() {
  if (m_state && !m_state->result) {
    m_state->waiter = {};
    g_cancellable_cancel(m_state->cancellable.get());
  }
}

void GioCall::await_suspend(std::coroutine_handle<> waiter) {
  m_state = std::make_shared<State>();
  m_state->waiter = waiter;
  m_start(m_state->cancellable.get(), &GioCall::finished, new std::shared_ptr<State>(m_state));
}

ObjectPtr<GAsyncResult> GioCall::await_resume() { return m_state->result; }

void GioCall::finished(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
  std::shared_ptr<State> state = *holder;
  state->result = ObjectPtr<GAsyncResult>::retain(result);
  if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {})) {
    detail::resumeSoon(waiter);
  }
}

} // namespace vesk
