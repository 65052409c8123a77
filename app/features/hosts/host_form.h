#pragma once

#include "app/core/secret_text.h"
#include "app/models/host_payload.h"
#include "app/models/vault_item.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// How an SSH or Mosh host signs in, as the editor offers it.
enum class AuthChoice { typedPassword, savedCredential, typedKey, savedKey, agent };

// The host editor's fields as a person fills them in: texts as typed, and the choices.
struct HostForm {
  std::string name;
  std::string hostname;
  std::string port = "22";
  std::string username;
  HostProtocol protocol = HostProtocol::ssh;
  AuthChoice signIn = AuthChoice::typedPassword;
  SecretText password;
  OptionalId credentialId;
  SecretText privateKey;
  SecretText passphrase;
  std::string certificate;
  OptionalId keyId;
  std::string keepAlive = "30";
  HostProxyKind proxyKind = HostProxyKind::none;
  std::string proxyAddress;
  std::string proxyPort;
  std::string environment; // NAME=value lines
  std::string serialDevice;
  std::string proxyUsername;
  SecretText proxyPassword;
  OptionalId jumpHostId;
  bool forwardAgent = false;
  std::string tags; // separated by commas
  std::string notes;
  std::string startFolder;
  std::string startupCommand;
  std::string moshServer;
  int baudRate = 115200;
  int dataBits = 8;
  std::string parity = "none";
  int stopBits = 1;
  std::string flowControl = "none";
};

// Whether hosts of the protocol sign in over SSH (SSH and Mosh): only they have a username,
// sign-in, proxy, jump host, environment and the rest of the further options.
bool signsInOverSsh(HostProtocol protocol);

// The sign-in choice a stored host reads as (a new host: a typed password).
AuthChoice authChoiceOf(const std::optional<HostPayload>& host);

// The form for a stored host, or for a new one.
HostForm formOf(const std::optional<HostPayload>& host);

// Whether the host uses any of the further options (jump host, proxy, environment, agent
// forwarding, a keep-alive other than 30, a mosh-server path), which then show at once.
bool hasAdvanced(const std::optional<HostPayload>& host);

// The environment text read as variables in order (a later line for a name replaces its value
// in the first one's place), or the sentence naming the first line without a valid name.
struct EnvironmentRead {
  std::vector<std::pair<std::string, std::string>> variables;
  std::optional<std::string> error;
};
EnvironmentRead parseEnvironment(std::string_view text);

// The port text after the protocol changes: Telnet's 23 for SSH's 22 and back; any other port
// stays as it is.
std::string portForProtocol(const std::string& portText, HostProtocol protocol);

// What is wrong with each field, in the words the editor shows; all empty when the host can be
// saved.
struct HostFormErrors {
  std::optional<std::string> name, hostname, username, port, signIn, certificate, environment,
      proxy, keepAlive, serialDevice, startFolder, startupCommand;
  bool any() const;
};
HostFormErrors validateHostForm(const HostForm& form);

// The credential or key that the typed password or key is also saved as, for other hosts to
// use: named saveAs, or after the host when that is empty. None when the form does not ask for
// it (not asked, or a sign-in that is not typed, or a protocol without sign-in).
std::optional<VaultPayload> sharedSecretOf(const HostForm& form, bool alsoSave,
                                           const std::string& saveAs);

// The host a valid form describes: only the fields its protocol has, the others empty; the
// sign-in from the choice (savedSecretId: the credential or key just saved to the vault from
// the typed secret, which the host then uses from there); what the editor does not show
// (folder, last connection, detected system) kept from the edited host.
HostPayload hostPayloadOf(const HostForm& form, const std::optional<HostPayload>& edited,
                          const OptionalId& savedSecretId = std::nullopt);

} // namespace vesk
