#pragma once

#include "app/core/async/task.h"
#include "app/core/crypto/kdf_params.h"
#include "app/core/secret_buffer.h"
#include "app/core/secret_text.h"
#include "app/models/json_fields.h"

#include <string>

namespace vesk {

// What account creation and a password change produce: what the server keeps, and the vault key.
struct NewAccountKeys {
  SecretText authHash;          // base64 of the auth key
  std::string salt;             // base64 of 16 bytes
  std::string wrappedVaultKey;  // envelope
  std::string sealedPrivateKey; // envelope
  std::string publicKey;        // base64 of the X25519 public key
  SecretBuffer vaultKey;
  KdfParams kdf;
};

struct UnlockedVault {
  SecretBuffer vaultKey;
};

// What unlock needs of an account.
struct LockedVault {
  KdfParams kdf;
  std::string salt;
  std::string wrappedVaultKey;
  std::string sealedPrivateKey; // may be empty
};

// Every cryptographic step of the vault. The functions keep no state; the Argon2id derivation
// of each runs on a worker thread, everything else on the caller's thread.
namespace vault_crypto {

Task<NewAccountKeys> createAccountKeys(SecretText password);

// Raises CryptoFailure "That master password did not unlock this vault." for a wrong password.
Task<UnlockedVault> unlock(LockedVault vault, SecretText password);

// The same vault key under a new password (new salt, default parameters); the sealed private
// key and public key pass through, and no item needs sealing again.
Task<NewAccountKeys> rewrap(SecretText newPassword, std::string sealedPrivateKey,
                            std::string publicKey, SecretBuffer vaultKey);

// Whether key is the vault key that sealed the account's private key.
bool opensPrivateKey(std::string_view sealedPrivateKey, const SecretBuffer& key);

// An envelope of the object's compact JSON under context (an item's id, or a document's name).
std::string encryptItem(std::string_view context, const Json& object, const SecretBuffer& key);
Json decryptItem(std::string_view envelope, std::string_view context, const SecretBuffer& key);

// The text of a backup file holding content, sealed under password.
Task<std::string> sealBackup(Json content, SecretText password);
Task<Json> openBackup(std::string text, SecretText password);

} // namespace vault_crypto
} // namespace vesk
