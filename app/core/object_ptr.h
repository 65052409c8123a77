#pragma once

#include <glib-object.h>

#include <utility>

namespace vesk {

// Owns one reference to a GObject (or an instance of a GObject interface such as GAsyncResult).
// Made only through adopt() (take over a reference the caller owns) or retain() (add one), so
// every place that wraps a raw pointer says which of the two it means.
template <typename T> class ObjectPtr {
public:
  ObjectPtr() = default;
  ObjectPtr(const ObjectPtr& other) : m_object(other.m_object) {
    if (m_object) g_object_ref(m_object);
  }
  ObjectPtr(ObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ObjectPtr& operator=(ObjectPtr other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~ObjectPtr() {
    if (m_object) g_object_unref(m_object);
  }

  static ObjectPtr adopt(T* object) { return ObjectPtr(object); }
  static ObjectPtr retain(T* object) {
    if (object) g_object_ref(object);
    return ObjectPtr(object);
  }

  T* get() const noexcept { return m_object; }
  T* operator->() const noexcept { return m_object; }
  explicit operator bool() const noexcept { return m_object != nullptr; }

private:
  explicit ObjectPtr(T* object) : m_object(object) {}
  T* m_object = nullptr;
};

} // namespace vesk
