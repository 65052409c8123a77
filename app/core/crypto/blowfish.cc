#include "app/core/crypto/blowfish.h"

#include <sodium.h>

#include <algorithm>

namespace vesk {

std::uint32_t nextWord(std::span<const std::uint8_t> bytes, std::size_t& position) {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    if (position >= bytes.size()) position = 0;
    word = (word << 8) | bytes[position++];
  }
  return word;
}

Blowfish::Blowfish() {
  std::copy_n(kPiFraction.begin(), 18, m_p.begin());
  for (std::size_t box = 0; box < 4; ++box) {
    std::copy_n(kPiFraction.begin() + 18 + static_cast<std::ptrdiff_t>(box * 256), 256,
                m_s[box].begin());
  }
}

Blowfish::~Blowfish() {
  sodium_memzero(m_p.data(), sizeof m_p);
  sodium_memzero(m_s.data(), sizeof m_s);
}

std::uint32_t Blowfish::f(std::uint32_t x) const {
  return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xff]) ^ m_s[2][(x >> 8) & 0xff]) +
         m_s[3][x & 0xff];
}

void Blowfish::encipher(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left ^ m_p[0];
  std::uint32_t r = right;
  for (int round = 1; round <= 16; round += 2) {
    r ^= f(l) ^ m_p[round];
    l ^= f(r) ^ m_p[round + 1];
  }
  left = r ^ m_p[17];
  right = l;
}

void Blowfish::expandState(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key) {
  std::size_t keyPosition = 0;
  for (std::uint32_t& word : m_p) word ^= nextWord(key, keyPosition);
  std::size_t dataPosition = 0;
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  auto next = [&](std::uint32_t& first, std::uint32_t& second) {
    if (!data.empty()) {
      left ^= nextWord(data, dataPosition);
      right ^= nextWord(data, dataPosition);
    }
    encipher(left, right);
    first = left;
    second = right;
  };
  for (std::size_t i = 0; i < m_p.size(); i += 2) next(m_p[i], m_p[i + 1]);
  for (auto& box : m_s) {
    for (std::size_t i = 0; i < box.size(); i += 2) next(box[i], box[i + 1]);
  }
}

void Blowfish::expandKey(std::span<const std::uint8_t> key) { expandState({}, key); }

} // namespace vesk
