#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vesk {

// The hexadecimal digits of pi's fractional part, 32 bits a word: Blowfish's initial state.
extern const std::array<std::uint32_t, 1042> kPiFraction;

// Blowfish with the "expensive key schedule" steps that bcrypt and OpenSSH's bcrypt_pbkdf use.
class Blowfish {
public:
  Blowfish(); // the initial state (pi)
  ~Blowfish(); // wipes the state: keyed with a passphrase, it is as secret as the passphrase
  Blowfish(const Blowfish&) = delete;
  Blowfish& operator=(const Blowfish&) = delete;

  // Mixes key into the state, then re-encrypts it with data folded in (bcrypt's EksBlowfish
  // setup step with a salt).
  void expandState(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key);
  // The same without data.
  void expandKey(std::span<const std::uint8_t> key);
  // Encrypts one 64-bit block held as two 32-bit halves.
  void encipher(std::uint32_t& left, std::uint32_t& right) const;

private:
  std::uint32_t f(std::uint32_t x) const;

  std::array<std::uint32_t, 18> m_p;
  std::array<std::array<std::uint32_t, 256>, 4> m_s;
};

// The next 32-bit big-endian word of bytes, cycling back to the start when they run out.
std::uint32_t nextWord(std::span<const std::uint8_t> bytes, std::size_t& position);

} // namespace vesk
