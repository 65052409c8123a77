#pragma once

#include <libssh/libssh.h>

#include <memory>

namespace vesk {

struct SshKeyDeleter {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
// Owns one libssh key (a key pair, a public key or a certificate).
using SshKey = std::unique_ptr<ssh_key_struct, SshKeyDeleter>;

} // namespace vesk
