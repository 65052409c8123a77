#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace vesk {

// Owns one GLib source attached to the thread's default main context and removes it when
// released. The callback answers whether the source should keep running.
class SourceHandle {
public:
  SourceHandle() = default;
  SourceHandle(SourceHandle&& other) noexcept;
  SourceHandle& operator=(SourceHandle&& other) noexcept;
  SourceHandle(const SourceHandle&) = delete;
  SourceHandle& operator=(const SourceHandle&) = delete;
  ~SourceHandle();

  static SourceHandle timeout(std::chrono::milliseconds interval, std::function<bool()> callback);
  static SourceHandle idle(std::function<bool()> callback);
  static SourceHandle fdWatch(int fd, GIOCondition condition,
                              std::function<bool(GIOCondition)> callback);

  // Removes the source now; the callback will not run again.
  void reset() noexcept;
  bool active() const noexcept;

private:
  explicit SourceHandle(GSource* source) : m_source(source) {}
  GSource* m_source = nullptr;
};

} // namespace vesk
