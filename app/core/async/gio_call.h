#pragma once

#include "app/core/async/task.h"
#include "app/core/object_ptr.h"

#include <gio/gio.h>

#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vesk {

// Awaits one GIO "_async" call. The start function receives the cancellable, the callback and
// its data, and passes them on to the call; the awaiter resumes with the GAsyncResult, from which
// the caller takes the matching "_finish". GIO always delivers its callback, so when the waiting
// coroutine goes away first the call is cancelled and the late callback only releases its state.
class GioCall {
public:
  using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

  explicit GioCall(Start start) : m_start(std::move(start)) {}
  GioCall(GioCall&&) = default;
  ~GioCall();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter);
  ObjectPtr<GAsyncResult> await_resume();

private:
  struct State {
    std::coroutine_handle<> waiter;
    ObjectPtr<GCancellable> cancellable = ObjectPtr<GCancellable>::adopt(g_cancellable_new());
    ObjectPtr<GAsyncResult> result;
  };
  static void finished(GObject* source, GAsyncResult* result, gpointer data);

  Start m_start;
  std::shared_ptr<State> m_state;
};

inline GioCall gioCall(GioCall::Start start) { return GioCall(std::move(start)); }

// The next bytes of stream, at most `most` of them; empty at its end. A failed read sets error
// (which the caller then owns) and gives nothing.
Task<std::string> readSome(ObjectPtr<GInputStream> stream, std::size_t most, GError** error);

// A stream writing file from its start, which replaces what was there once it is closed; none,
// with error set (which the caller then owns), when the file cannot be written.
Task<ObjectPtr<GOutputStream>> replaceFile(ObjectPtr<GFile> file, GError** error);

// Writes all of bytes to stream; false with error set (which the caller then owns) when it
// cannot.
Task<bool> writeAll(ObjectPtr<GOutputStream> stream, std::string bytes, GError** error);

// Closes stream, writing what it still holds; false with error set when that fails.
Task<bool> closeStream(ObjectPtr<GOutputStream> stream, GError** error);

} // namespace vesk
