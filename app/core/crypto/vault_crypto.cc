#include "app/core/crypto/vault_crypto.h"

#include "app/core/crypto/base64.h"
#include "app/core/crypto/envelope.h"
#include "app/core/crypto/key_derivation.h"
#include "app/core/failure.h"

#include <glib.h>
#include <sodium.h>

namespace vesk::vault_crypto {
namespace {

constexpr char kVaultKeyContext[] = "vesk-vault-key-v1";
constexpr char kPrivateKeyContext[] = "vesk-private-key-v1";
constexpr char kBackupContext[] = "vesk-backup-v1";

constexpr char kWrongPassword[] = "That master password did not unlock this vault.";
constexpr char kUnreadablePrivateKey[] = "The stored account key could not be read.";
constexpr char kAlteredItem[] = "This item could not be read. It may have been altered.";
constexpr char kNotAnItem[] = "This item is not in the expected format.";
constexpr char kNotABackup[] = "This file is not a Vesk backup.";
constexpr char kNewerBackup[] = "This backup was made by a newer version of Vesk. Update to open it.";
constexpr char kWrongBackupPassword[] = "That password does not open this backup.";

// The compact JSON of an object, wiped once sealed.
WipedBytes compactJson(const Json& object) { return WipedBytes(object.dump()); }

// The object that a plaintext holds, or nothing when it holds another JSON value or no JSON.
std::optional<Json> objectIn(const WipedBytes& plaintext) {
  Json value = Json::parse(plaintext.view(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// The vault key wrapped, with the account's hash and salt, under a new password.
Task<NewAccountKeys> keysFor(SecretText password, SecretBuffer vaultKey,
                             std::string sealedPrivateKey, std::string publicKey) {
  std::vector<std::uint8_t> salt = randomBytes(kSaltLength);
  const std::string saltText = toBase64(salt);
  const KdfParams kdf;
  const SecretBuffer masterKey = co_await deriveMasterKey(kdf, std::move(password), salt);
  NewAccountKeys keys;
  keys.authHash = authHashOf(masterKey);
  keys.salt = saltText;
  keys.wrappedVaultKey = sealEnvelope(kVaultKeyContext, wrapKeyOf(masterKey), vaultKey.bytes());
  keys.sealedPrivateKey = std::move(sealedPrivateKey);
  keys.publicKey = std::move(publicKey);
  keys.vaultKey = std::move(vaultKey);
  keys.kdf = kdf;
  co_return keys;
}

} // namespace

Task<NewAccountKeys> createAccountKeys(SecretText password) {
  SecretBuffer vaultKey = randomKey();
  std::uint8_t publicKey[crypto_box_PUBLICKEYBYTES];
  SecretBuffer privateKey(crypto_box_SECRETKEYBYTES);
  crypto_box_keypair(publicKey, privateKey.data());
  std::string sealedPrivateKey = sealEnvelope(kPrivateKeyContext, vaultKey, privateKey.bytes());
  std::string publicKeyText = toBase64(publicKey);
  co_return co_await keysFor(std::move(password), std::move(vaultKey),
                             std::move(sealedPrivateKey), std::move(publicKeyText));
}

Task<UnlockedVault> unlock(LockedVault vault, SecretText password) {
  std::vector<std::uint8_t> salt = decodeSalt(vault.salt);
  const SecretBuffer masterKey =
      co_await deriveMasterKey(vault.kdf, std::move(password), std::move(salt));
  UnlockedVault unlocked{.vaultKey = SecretBuffer(
                             openEnvelope(kVaultKeyContext, vault.wrappedVaultKey,
                                          wrapKeyOf(masterKey), kWrongPassword)
                                 .bytes())};
  if (!vault.sealedPrivateKey.empty()) {
    try {
      openEnvelope(kPrivateKeyContext, vault.sealedPrivateKey, unlocked.vaultKey, kUnreadablePrivateKey);
    } catch (const CryptoFailure& failure) {
      g_debug("Unlocking without the account key pair: %s", failure.message().c_str());
    }
  }
  co_return unlocked;
}

bool opensPrivateKey(std::string_view sealedPrivateKey, const SecretBuffer& key) {
  try {
    openEnvelope(kPrivateKeyContext, sealedPrivateKey, key, kUnreadablePrivateKey);
    return true;
  } catch (const CryptoFailure&) {
    return false;
  }
}

Task<NewAccountKeys> rewrap(SecretText newPassword, std::string sealedPrivateKey,
                            std::string publicKey, SecretBuffer vaultKey) {
  co_return co_await keysFor(std::move(newPassword), std::move(vaultKey),
                             std::move(sealedPrivateKey), std::move(publicKey));
}

std::string encryptItem(std::string_view context, const Json& object, const SecretBuffer& key) {
  return sealEnvelope(context, key, compactJson(object).bytes());
}

Json decryptItem(std::string_view envelope, std::string_view context, const SecretBuffer& key) {
  std::optional<Json> object = objectIn(openEnvelope(context, envelope, key, kAlteredItem));
  if (!object) throw CryptoFailure(kNotAnItem);
  return std::move(*object);
}

Task<std::string> sealBackup(Json content, SecretText password) {
  std::vector<std::uint8_t> salt = randomBytes(kSaltLength);
  const std::string saltText = toBase64(salt);
  const KdfParams kdf;
  const SecretBuffer masterKey = co_await deriveMasterKey(kdf, std::move(password), salt);
  Json backup = Json::object();
  backup["format"] = "vesk-backup";
  backup["version"] = 1;
  backup["kdf"] = kdf.toJson();
  backup["salt"] = saltText;
  backup["data"] = sealEnvelope(kBackupContext, masterKey, compactJson(content).bytes());
  co_return backup.dump(2);
}

Task<Json> openBackup(std::string text, SecretText password) {
  const Json backup = Json::parse(text, nullptr, false);
  if (backup.is_discarded() || !backup.is_object() || !backup.contains("format") ||
      backup["format"] != "vesk-backup") {
    throw CryptoFailure(kNotABackup);
  }
  if (!backup.contains("version") || backup["version"] != 1) throw CryptoFailure(kNewerBackup);
  std::vector<std::uint8_t> salt = decodeSalt(readRequiredText(backup, "salt"));
  const Json* kdfObject = readObject(backup, "kdf");
  KdfParams kdf = kdfObject ? KdfParams::fromJson(*kdfObject) : KdfParams{};
  const std::string data = readRequiredText(backup, "data");
  const SecretBuffer masterKey =
      co_await deriveMasterKey(std::move(kdf), std::move(password), std::move(salt));
  std::optional<Json> content = objectIn(openEnvelope(kBackupContext, data, masterKey,
                                              kWrongBackupPassword));
  if (!content) throw CryptoFailure(kNotABackup);
  co_return std::move(*content);
}

} // namespace vesk::vault_crypto
