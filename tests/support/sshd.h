#pragma once

#include "app/core/ssh/ssh_service.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace vesk::testing {

// A key pair made by ssh-keygen for a test.
struct TestKey {
  std::string privateKey; // file contents
  std::string publicKey;  // the public key line
  std::string path;       // of the private key file
};

// Makes a key with ssh-keygen in folder: type "ed25519", "ecdsa" or "rsa"; format "openssh" or
// "pem"; an empty passphrase for none; rounds of the passphrase's key derivation (ssh-keygen -a),
// 0 for ssh-keygen's own choice.
TestKey makeKey(const TempDir& folder, const std::string& name, const std::string& type,
                const std::string& format = "openssh", const std::string& passphrase = "",
                int rounds = 0);

// OpenSSH's sshd on a free loopback port, with a fresh Ed25519 host key, signing in the current
// user with the keys given to authorize(), and OpenSSH's sftp-server as its SFTP subsystem.
// Extra lines go into its configuration (a "Subsystem sftp" line among them replaces the
// default one).
class Sshd {
public:
  explicit Sshd(const std::vector<std::string>& extraConfig = {});
  ~Sshd();

  int port() const { return m_port; }
  const std::string& user() const { return m_user; }
  // The host key as a vault pins it: "SHA256:..." of the host's public key.
  std::string hostKeyFingerprint() const;
  void authorize(const std::string& publicKeyLine);
  // The process ids of sshd's per-connection processes (not the listener).
  std::vector<int> sessionProcesses() const;
  int listenerPid() const;
  const TempDir& folder() const { return m_folder; }
  // The home folder of its sessions (HOME): what a command writes under ~ lands here, never in
  // this machine's own home; keys in its .ssh/authorized_keys sign in too.
  std::string home() const { return m_folder.file("home"); }

private:
  TempDir m_folder;
  int m_port = 0;
  std::string m_user;
  std::unique_ptr<ChildProcess> m_process;
};

// An sshd that signs in a key made for it, and what a vault saves to reach it.
class KeyedSshd {
public:
  // extraConfig: as for Sshd.
  explicit KeyedSshd(const std::vector<std::string>& extraConfig = {});
  Sshd& sshd() { return m_sshd; }
  const TestKey& key() const { return m_key; }
  // A saved SSH host on 127.0.0.1 that signs in with the key, written into the host.
  HostPayload host(const std::string& name) const;
  // The server's host key, pinned as the vault keeps it.
  KnownHostPayload pin() const;

private:
  TempDir m_folder;
  TestKey m_key;
  Sshd m_sshd;
};

// A connect to 127.0.0.1:port as user, with the host key pinned (a question about another key
// is answered no, and nothing is pinned).
SshConnectRequest pinnedRequest(int port, const std::string& user, const std::string& fingerprint);
SshConnectRequest pinnedRequest(const Sshd& sshd);

// A port on 127.0.0.1 that nothing listens on at the moment.
int freeLoopbackPort();
// Whether something accepts connections on that port of 127.0.0.1.
bool acceptingOnLoopback(int port);

// Signs key's public key with the CA key ca (ssh-keygen -s, key id "id of the key"; options go
// to ssh-keygen as they are) and gives the certificate line.
std::string certifyKey(const TestKey& key, const TestKey& ca, const std::string& options);

} // namespace vesk::testing
