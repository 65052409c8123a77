#pragma once

#include <coroutine>
#include <vector>

namespace vesk::detail {

// Every coroutine of the app is resumed through this queue, from one flat loop, so that a chain
// of awaits never nests on the stack however long it grows (compilers do not promise the tail
// call that symmetric transfer needs, and sanitizer builds do not make it). Called from outside
// any coroutine (a GLib callback, a test), the handle runs at once; called from inside one, it
// runs as soon as the running coroutine suspends. Loop thread only.
void resumeSoon(std::coroutine_handle<> handle) noexcept;

// resumeSoon for several handles at once: all are queued before the first runs, so one that
// destroys another's frame cancels that one's resumption instead of leaving it dangling.
void resumeAllSoon(const std::vector<std::coroutine_handle<>>& handles) noexcept;

// Drops a pending resumption; called when a coroutine frame is destroyed.
void cancelResume(std::coroutine_handle<> handle) noexcept;

} // namespace vesk::detail
