#pragma once

#include "app/core/scoped_connection.h"

#include <sigc++/signal.h>

#include <functional>
#include <utility>

namespace vesk {

// Holds the current value of one piece of state and tells subscribers about each new value.
// A subscriber gets the current value at once and then every change, until the connection it
// holds goes out of scope. Loop thread only.
template <typename T> class Observable {
public:
  explicit Observable(T initial) : m_value(std::move(initial)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& value() const noexcept { return m_value; }

  void set(T next) {
    m_value = std::move(next);
    m_changed.emit(m_value);
  }

  // Watching does not change the value: holders hand out const references that can subscribe.
  [[nodiscard]] ScopedConnection subscribe(std::function<void(const T&)> listener) const {
    listener(m_value);
    return ScopedConnection(m_changed.connect(std::move(listener)));
  }

private:
  T m_value;
  mutable sigc::signal<void(const T&)> m_changed;
};

} // namespace vesk
