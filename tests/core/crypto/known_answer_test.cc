// Published test vectors for the primitives under the vault's cryptography.
#include "app/core/crypto/base64.h"
#include "app/core/crypto/blowfish.h"
#include "app/core/crypto/envelope.h"
#include "app/core/crypto/key_derivation.h"
#include "app/core/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <new>
#include <numeric>

namespace vesk {
namespace {

std::vector<std::uint8_t> fromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::string toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::vector<std::uint8_t> filled(std::size_t n, std::uint8_t value) {
  return std::vector<std::uint8_t>(n, value);
}

std::vector<std::uint8_t> counting(std::uint8_t first, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// Keyed with a passphrase, the cipher's state is as secret as the passphrase: it is wiped when
// the cipher goes.
TEST(BlowfishTest, ItsStateIsWipedWhenItGoes) {
  alignas(Blowfish) std::array<unsigned char, sizeof(Blowfish)> storage{};
  auto* cipher = new (storage.data()) Blowfish();
  const std::string passphrase = "correct horse";
  cipher->expandKey(std::span(reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size()));
  EXPECT_NE(std::count(storage.begin(), storage.end(), 0), static_cast<long>(storage.size()));
  cipher->~Blowfish();
  EXPECT_EQ(std::count(storage.begin(), storage.end(), 0), static_cast<long>(storage.size()));
}

TEST(KnownAnswerTest, Argon2idMatchesRfc9106) {
  const std::vector<std::uint8_t> password = filled(32, 0x01);
  const std::vector<std::uint8_t> salt = filled(16, 0x02);
  const std::vector<std::uint8_t> secret = filled(8, 0x03);
  const std::vector<std::uint8_t> associated = filled(12, 0x04);
  const SecretBuffer tag = argon2id(Argon2Input{
      .password = password,
      .salt = salt,
      .params = KdfParams{.memoryKib = 32, .iterations = 3, .parallelism = 4},
      .length = 32,
      .secret = secret,
      .associatedData = associated,
  });
  EXPECT_EQ(toHex(tag.bytes()),
            "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(KnownAnswerTest, HkdfSha256MatchesRfc5869) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> key, salt, info;
    std::size_t length;
    const char* expected;
  };
  const Case cases[] = {
      {"case 1", filled(22, 0x0b), counting(0x00, 13), counting(0xf0, 10), 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"case 2", counting(0x00, 80), counting(0x60, 80), counting(0xb0, 80), 82,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e5"
       "90e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {"case 3", filled(22, 0x0b), {}, {}, 42,
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const Case& c : cases) {
    const std::string_view info(reinterpret_cast<const char*>(c.info.data()), c.info.size());
    EXPECT_EQ(toHex(hkdfSha256(c.key, c.salt, info, c.length).bytes()), c.expected) << c.name;
  }
}

// The XChaCha20-Poly1305 vector of the IETF draft (appendix A.3.1), laid out as an envelope:
// version byte, nonce, ciphertext, tag; the vector's associated data is the context.
TEST(KnownAnswerTest, EnvelopeOpensTheXChaCha20Poly1305DraftVector) {
  const SecretBuffer key(counting(0x80, 32));
  const std::vector<std::uint8_t> nonce = counting(0x40, 24);
  const std::vector<std::uint8_t> context = fromHex("50515253c0c1c2c3c4c5c6c7");
  const std::vector<std::uint8_t> ciphertext = fromHex(
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4e"
      "da7e39ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2"
      "383565d3fff921f9664c97637da9768812f615c68b13b52e");
  const std::vector<std::uint8_t> tag = fromHex("c0875924c1c7987947deafd8780acf49");
  std::vector<std::uint8_t> envelope{1};
  envelope.insert(envelope.end(), nonce.begin(), nonce.end());
  envelope.insert(envelope.end(), ciphertext.begin(), ciphertext.end());
  envelope.insert(envelope.end(), tag.begin(), tag.end());
  const std::string_view contextText(reinterpret_cast<const char*>(context.data()),
                                     context.size());

  const WipedBytes plaintext = openEnvelope(contextText, toBase64(envelope), key, "failed");
  EXPECT_EQ(plaintext.view(), "Ladies and Gentlemen of the class of '99: If I could offer you "
                              "only one tip for the future, sunscreen would be it.");

  envelope[30] ^= 1; // one ciphertext bit
  EXPECT_THROW(openEnvelope(contextText, toBase64(envelope), key, "failed"), CryptoFailure);
}

} // namespace
} // namespace vesk
