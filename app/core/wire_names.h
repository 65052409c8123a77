#pragma once

#include <optional>
#include <string_view>

namespace vesk {

// Each stored enumeration lists its members in order with their wire texts, and the member that
// an unknown or missing text reads as:
//   template <> struct WireNames<E> { static constexpr std::array<std::pair<E,
//       std::string_view>, N> members{...}; static constexpr E fallback = ...; };
template <typename E> struct WireNames;

template <typename E> constexpr std::string_view toWire(E value) {
  for (const auto& [member, wire] : WireNames<E>::members) {
    if (member == value) return wire;
  }
  return toWire(WireNames<E>::fallback);
}

// The first member whose wire text equals text exactly; the fallback for anything else.
template <typename E> constexpr E fromWire(std::optional<std::string_view> text) {
  if (text) {
    for (const auto& [member, wire] : WireNames<E>::members) {
      if (wire == *text) return member;
    }
  }
  return WireNames<E>::fallback;
}

} // namespace vesk
