#pragma once

#include <cstdint>

// The OpenSSH agent protocol's message numbers and framing limit, as both our agent client and
// the in-app agent speak it.
namespace vesk::agent {

constexpr std::uint8_t kFailure = 5;
constexpr std::uint8_t kRequestIdentities = 11;
constexpr std::uint8_t kIdentitiesAnswer = 12;
constexpr std::uint8_t kSignRequest = 13;
constexpr std::uint8_t kSignResponse = 14;
// The longest message either side accepts.
constexpr std::uint32_t kLargestMessage = 0x40000;

} // namespace vesk::agent
