#include "app/core/async/gio_call.h"

#include "app/core/async/resume_queue.h"
#include "app/core/owned_bytes.h"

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

Task<std::string> readSome(ObjectPtr<GInputStream> stream, std::size_t most, GError** error) {
  auto start = [stream, most](GCancellable* cancellable, GAsyncReadyCallback callback,
                              gpointer data) {
    g_input_stream_read_bytes_async(stream.get(), most, G_PRIORITY_DEFAULT, cancellable, callback,
                                    data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(start));
  GBytes* bytes = g_input_stream_read_bytes_finish(stream.get(), result.get(), error);
  if (!bytes) co_return std::string();
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string chunk(data ? data : "", size);
  g_bytes_unref(bytes);
  co_return chunk;
}

Task<ObjectPtr<GOutputStream>> replaceFile(ObjectPtr<GFile> file, GError** error) {
  auto open = [file](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_file_replace_async(file.get(), nullptr, FALSE, G_FILE_CREATE_NONE, G_PRIORITY_DEFAULT,
                         cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> opened = co_await gioCall(std::move(open));
  co_return ObjectPtr<GOutputStream>::adopt(
      G_OUTPUT_STREAM(g_file_replace_finish(file.get(), opened.get(), error)));
}

Task<bool> writeAll(ObjectPtr<GOutputStream> stream, std::string bytes, GError** error) {
  const std::shared_ptr<GBytes> held = ownedBytes(std::move(bytes));
  const gsize size = g_bytes_get_size(held.get());
  for (gsize at = 0; at < size;) {
    // GIO holds its own reference while it writes, also if this step goes meanwhile.
    std::shared_ptr<GBytes> rest(g_bytes_new_from_bytes(held.get(), at, size - at), g_bytes_unref);
    auto put = [stream, rest](GCancellable* cancellable, GAsyncReadyCallback callback,
                              gpointer data) {
      g_output_stream_write_bytes_async(stream.get(), rest.get(), G_PRIORITY_DEFAULT, cancellable,
                                        callback, data);
    };
    ObjectPtr<GAsyncResult> done = co_await gioCall(std::move(put));
    const gssize taken = g_output_stream_write_bytes_finish(stream.get(), done.get(), error);
    if (taken < 0) co_return false;
    at += static_cast<gsize>(taken);
  }
  co_return true;
}

Task<bool> closeStream(ObjectPtr<GOutputStream> stream, GError** error) {
  auto start = [stream](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_output_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(start));
  co_return g_output_stream_close_finish(stream.get(), result.get(), error) != FALSE;
}

} // namespace vesk
