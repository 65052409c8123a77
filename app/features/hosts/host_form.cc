/*
 * Converts between the stored HostPayload and the text-based HostForm, and checks the form in
 * between. formOf() fills the form, validateHostForm() reports faults per field, and
 * sharedSecretOf() and hostPayloadOf() turn an accepted form into vault items. The functions keep
 * no state. The two payload builders do not report faults but use fallbacks, so validation has to
 * come first. Which fields count depends on the protocol, with signsInOverSsh() as the common
 * test.
 */
#include "app/features/hosts/host_form.h"

#include "app/core/control_characters.h"
#include "app/core/ssh/ssh_certificate.h"
#include "app/core/trimmed.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vesk {
namespace {

// These values are typed into the host's terminal, where a control character acts at once.
constexpr char kControlCharacters[] = "Remove the control characters from this value.";

// The whole trimmed text must be one number that fits an int. " 22 " gives 22, while "22a", "+22",
// blank text and an overflowing number give none. A minus sign is read, so callers have to check
// the range.
std::optional<int> integerOf(const std::string& text) {
  const std::string digits = trimmed(text);
  int value = 0;
  // end points into digits, which is why the trimmed text is kept in a local for the comparison.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// Both ends are included, and text that is no number is out of range. "0" passes for keepalive (0
// to 3600) and fails for a port (1 to 65535).
bool inRange(const std::string& text, int low, int high) {
  const std::optional<int> value = integerOf(text);
  return value && *value >= low && *value <= high;
}

// "_A1" passes, "1A" and "MY-VAR" do not. The casts matter: the character tests are undefined for
// negative values, which a plain char can hold.
bool validName(std::string_view name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// The sign-in fields' first fault, checked in the order the editor lists them.
std::optional<std::string> signInError(const HostForm& form) {
  switch (form.signIn) {
  case AuthChoice::typedPassword:
    // Not trimmed, unlike the other texts: spaces can be part of a password.
    if (form.password.empty()) return "Enter the password for this host.";
    break;
  case AuthChoice::savedCredential:
    if (!form.credentialId) return "Choose a credential, or enter a password instead.";
    break;
  case AuthChoice::typedKey:
    // Tested before the format, so an empty field asks for a key and does not complain about its
    // look.
    if (trimmed(form.privateKey.view()).empty()) {
      return "Paste the private key, including its BEGIN and END lines.";
    }
    // Looks for the words that PEM headers share, as in "BEGIN OPENSSH PRIVATE KEY" and "BEGIN RSA
    // PRIVATE KEY". The key itself is not parsed here.
    if (form.privateKey.view().find("PRIVATE KEY") == std::string_view::npos) {
      return "This does not look like a private key. Paste the whole file.";
    }
    break;
  case AuthChoice::savedKey:
    if (!form.keyId) return "Choose a key, or paste one instead.";
    break;
  case AuthChoice::agent:
    break;
  }
  return std::nullopt;
}

} // namespace

// Mosh counts because it signs in over SSH first. The editor's visibility, the validation and the
// stored payload all follow this test, so they agree on which fields apply.
bool signsInOverSsh(HostProtocol protocol) {
  return protocol == HostProtocol::ssh || protocol == HostProtocol::mosh;
}

// Reads line by line and stops at the first fault. The result then carries the error alone,
// without the variables read up to that point.
EnvironmentRead parseEnvironment(std::string_view text) {
  EnvironmentRead read;
  std::size_t number = 0;
  std::size_t start = 0;
  // With "A=1\nB=2", seven characters long, the first line ends at 3 and the next starts at 4;
  // that one ends at 7, start becomes 8 and the loop is over. The min() turns "no newline found"
  // into the end of the text.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    // Counted before blank lines and comments are skipped, so the number in the message matches
    // the line in the field.
    ++number;
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    // The first equals sign splits the line, so "A=b=c" sets A to "b=c".
    const std::size_t equals = line.find('=');
    // A line without an equals sign gets an empty name, which validName() refuses. The substr()
    // for the value below is therefore reached only with a real position.
    const std::string name = equals == std::string::npos ? "" : trimmed(line.substr(0, equals));
    if (!validName(name)) {
      return {.error = "Write one variable per line as NAME=value. Line " +
                       std::to_string(number) + " has no valid name."};
    }
    std::string value = trimmed(std::string_view(line).substr(equals + 1));
    if (hasControlCharacters(value)) return {.error = kControlCharacters};
    // A repeated name keeps its first place and takes the last value: A=1, B=2, A=3 gives A=3,
    // B=2.
    const auto same = std::find_if(read.variables.begin(), read.variables.end(),
                                   [&](const auto& variable) { return variable.first == name; });
    if (same != read.variables.end()) {
      same->second = std::move(value);
    } else {
      read.variables.emplace_back(name, std::move(value));
    }
  }
  return read;
}

// Reads back what hostPayloadOf() writes: the method and the source together give one of five
// choices. For the agent the source makes no difference, and without a host the form starts at a
// typed password.
AuthChoice authChoiceOf(const std::optional<HostPayload>& host) {
  if (!host) return AuthChoice::typedPassword;
  const bool typed = host->credentialSource == CredentialSource::inlined;
  switch (host->authMethod) {
  case SshAuthMethod::agent:
    return AuthChoice::agent;
  case SshAuthMethod::publicKey:
    return typed ? AuthChoice::typedKey : AuthChoice::savedKey;
  case SshAuthMethod::password:
    break;
  }
  return typed ? AuthChoice::typedPassword : AuthChoice::savedCredential;
}

// Decides whether the editor opens with its further options unfolded. 30 seconds is the keepalive
// hostPayloadOf() falls back to, so it does not count as a setting.
bool hasAdvanced(const std::optional<HostPayload>& host) {
  return host && (host->jumpHostId || host->proxy.kind != HostProxyKind::none ||
                  !host->environment.empty() || host->forwardAgent ||
                  host->keepAliveSeconds != 30 || !host->moshServer.empty());
}

HostForm formOf(const std::optional<HostPayload>& host) {
  if (!host) return HostForm{};
  std::string environment;
  // Writes the lines parseEnvironment() reads, with a newline between entries and none at the end.
  // Comment lines are not part of the host, so they do not come back.
  for (const auto& [name, value] : host->environment) {
    if (!environment.empty()) environment += '\n';
    environment += name + "=" + value;
  }
  std::string tags;
  for (const std::string& tag : host->tags) tags += (tags.empty() ? "" : ", ") + tag;
  // Designated initializers must follow the order in which HostForm declares its members, hence
  // the mixed sequence. A proxy port of 0 means unset and becomes blank text.
  return HostForm{.name = host->name,
                  .hostname = host->hostname,
                  .port = std::to_string(host->port),
                  .username = host->username,
                  .protocol = host->protocol,
                  .signIn = authChoiceOf(host),
                  .password = host->inlinePassword,
                  .credentialId = host->credentialId,
                  .privateKey = host->inlinePrivateKey,
                  .passphrase = host->inlinePassphrase,
                  .certificate = host->inlineCertificate,
                  .keyId = host->keyId,
                  .keepAlive = std::to_string(host->keepAliveSeconds),
                  .proxyKind = host->proxy.kind,
                  .proxyAddress = host->proxy.host,
                  .proxyPort = host->proxy.port > 0 ? std::to_string(host->proxy.port) : "",
                  .environment = environment,
                  .serialDevice = host->serial.device,
                  .proxyUsername = host->proxy.username,
                  .proxyPassword = host->proxy.password,
                  .jumpHostId = host->jumpHostId,
                  .forwardAgent = host->forwardAgent,
                  .tags = tags,
                  .notes = host->notes,
                  .startFolder = host->initialPath,
                  .startupCommand = host->startupCommand,
                  .moshServer = host->moshServer,
                  .baudRate = host->serial.baudRate,
                  .dataBits = host->serial.dataBits,
                  .parity = host->serial.parity,
                  .stopBits = host->serial.stopBits,
                  .flowControl = host->serial.flowControl};
}

// Swaps one protocol's standard port for the other's and leaves a chosen one alone. For Telnet
// "22" becomes "23", while "2222", blank text and text that is no number come back unchanged.
std::string portForProtocol(const std::string& portText, HostProtocol protocol) {
  const std::optional<int> port = integerOf(portText);
  if (protocol == HostProtocol::telnet && port == 22) return "23";
  if (signsInOverSsh(protocol) && port == 23) return "22";
  return portText;
}

// save() goes ahead when this is false, so a fault added to the struct has to be added here too,
// or it will not stop a save.
bool HostFormErrors::any() const {
  return name || hostname || username || port || signIn || certificate || environment ||
         proxy || keepAlive || serialDevice || startFolder || startupCommand;
}

HostFormErrors validateHostForm(const HostForm& form) {
  HostFormErrors errors;
  const bool serial = form.protocol == HostProtocol::serial;
  const bool overSsh = signsInOverSsh(form.protocol);
  if (trimmed(form.name).empty()) errors.name = "Give this host a name.";
  if (!serial && trimmed(form.hostname).empty()) {
    errors.hostname = "Enter a hostname or an IP address.";
  }
  if (!serial && !inRange(form.port, 1, 65535)) errors.port = "Enter a port between 1 and 65535.";
  if (serial && trimmed(form.serialDevice).empty()) {
    errors.serialDevice = "Choose or type the serial port, such as /dev/ttyUSB0.";
  }
  // Telnet and serial hosts are done here. Values left over in hidden SSH fields must not block a
  // save with a fault nobody can see.
  if (!overSsh) return errors;
  if (trimmed(form.username).empty()) errors.username = "Enter the user to sign in as.";
  errors.signIn = signInError(form);
  // The certificate is optional and goes with a typed key. The parsed result is dropped; what
  // counts is whether parsing throws, and the exception's text becomes the message.
  if (form.signIn == AuthChoice::typedKey && !trimmed(form.certificate).empty()) {
    try {
      parseCertificate(trimmed(form.certificate));
    } catch (const std::exception& failure) {
      errors.certificate = failure.what();
    }
  }
  if (!inRange(form.keepAlive, 0, 3600)) {
    errors.keepAlive = "Enter a number of seconds from 0 to 3600. 0 turns keepalive off.";
  }
  // With no proxy chosen, leftover address and port text is ignored. One message covers both
  // fields.
  if (form.proxyKind != HostProxyKind::none &&
      (trimmed(form.proxyAddress).empty() || !inRange(form.proxyPort, 1, 65535))) {
    errors.proxy = "Enter the proxy address and a port between 1 and 65535.";
  }
  errors.environment = parseEnvironment(form.environment).error;
  // Checked in trimmed form because that is how hostPayloadOf() stores it.
  if (hasControlCharacters(trimmed(form.startFolder))) errors.startFolder = kControlCharacters;
  if (hasControlCharacters(trimmed(form.startupCommand))) errors.startupCommand = kControlCharacters;
  return errors;
}

} // namespace vesk

namespace vesk {

// Gives none unless the person asked for it, the protocol signs in over SSH and the secret was
// typed. For a saved credential, a saved key or the agent there is nothing new to store.
std::optional<VaultPayload> sharedSecretOf(const HostForm& form, bool alsoSave,
                                           const std::string& saveAs) {
  if (!alsoSave || !signsInOverSsh(form.protocol)) return std::nullopt;
  std::string name = trimmed(saveAs);
  if (name.empty()) name = trimmed(form.name);
  if (form.signIn == AuthChoice::typedPassword) {
    return CredentialPayload{
        .name = name, .username = trimmed(form.username), .password = form.password};
  }
  if (form.signIn == AuthChoice::typedKey) {
    return SshKeyPayload{.name = name,
                         .privateKey = SecretText(trimmed(form.privateKey.view())),
                         .passphrase = form.passphrase,
                         .certificate = trimmed(form.certificate)};
  }
  return std::nullopt;
}

// Builds a fresh payload, so a field not set here falls back to its default. savedSecretId, when
// given, names the vault item that now holds the typed secret.
HostPayload hostPayloadOf(const HostForm& form, const std::optional<HostPayload>& edited,
                          const OptionalId& savedSecretId) {
  const bool overSsh = signsInOverSsh(form.protocol);
  const bool serial = form.protocol == HostProtocol::serial;
  HostPayload host;
  host.name = trimmed(form.name);
  host.protocol = form.protocol;
  host.hostname = serial ? "" : trimmed(form.hostname);
  // Serial hosts store 22 as well, so formOf() has a usable port to show if the host is later
  // switched to SSH.
  host.port = serial ? 22 : integerOf(form.port).value_or(22);
  host.notes = trimmed(form.notes);
  std::string_view tags = form.tags;
  // "web, ,db" gives "web", then a blank that is skipped, then "db". The min() on the prefix
  // matters for the last tag, where comma + 1 would go past the end.
  while (!tags.empty()) {
    const std::size_t comma = std::min(tags.find(','), tags.size());
    std::string tag = trimmed(tags.substr(0, comma));
    if (!tag.empty()) host.tags.push_back(std::move(tag));
    tags.remove_prefix(std::min(comma + 1, tags.size()));
  }
  if (serial) {
    host.serial = SerialSettings{.device = trimmed(form.serialDevice),
                                 .baudRate = form.baudRate,
                                 .dataBits = form.dataBits,
                                 .parity = form.parity,
                                 .stopBits = form.stopBits,
                                 .flowControl = form.flowControl};
  }
  // The method and the source follow the choice for every protocol; the secrets and ids only
  // for hosts that sign in over SSH.
  const bool password =
      form.signIn == AuthChoice::typedPassword || form.signIn == AuthChoice::savedCredential;
  const bool key = form.signIn == AuthChoice::typedKey || form.signIn == AuthChoice::savedKey;
  host.authMethod = password ? SshAuthMethod::password
                    : key    ? SshAuthMethod::publicKey
                             : SshAuthMethod::agent;
  // The agent counts as typed, so its source is stored as inlined.
  const bool typed = form.signIn == AuthChoice::typedPassword ||
                     form.signIn == AuthChoice::typedKey || form.signIn == AuthChoice::agent;
  // A typed secret that also went to the vault is stored as a reference. A typed password saved as
  // item "c9" gives source vault and credentialId "c9" with no inline copy, and the editor next
  // opens on the saved credential.
  const bool inlined = typed && !(overSsh && savedSecretId);
  host.credentialSource = inlined ? CredentialSource::inlined : CredentialSource::vault;
  // Sign-in data typed before a switch to Telnet or serial stays in the form but does not reach
  // the vault.
  if (overSsh) {
    host.username = trimmed(form.username);
    // The item just saved takes precedence over an id picked in the form earlier.
    if (password && !inlined) host.credentialId = savedSecretId ? savedSecretId : form.credentialId;
    if (key && !inlined) host.keyId = savedSecretId ? savedSecretId : form.keyId;
    if (password && inlined) host.inlinePassword = form.password;
    if (key && inlined) {
      host.inlinePrivateKey = SecretText(trimmed(form.privateKey.view()));
      host.inlinePassphrase = form.passphrase;
      host.inlineCertificate = trimmed(form.certificate);
    }
    host.jumpHostId = form.jumpHostId;
    host.initialPath = trimmed(form.startFolder);
    host.startupCommand = trimmed(form.startupCommand);
    host.environment = parseEnvironment(form.environment).variables;
    host.keepAliveSeconds = integerOf(form.keepAlive).value_or(30);
    host.forwardAgent = form.forwardAgent;
    // Otherwise the proxy keeps its defaults, and address or password text left in the form is not
    // stored.
    if (form.proxyKind != HostProxyKind::none) {
      host.proxy = HostProxy{.kind = form.proxyKind,
                             .host = trimmed(form.proxyAddress),
                             .port = integerOf(form.proxyPort).value_or(0),
                             .username = trimmed(form.proxyUsername),
                             .password = form.proxyPassword};
    }
  }
  if (form.protocol == HostProtocol::mosh) host.moshServer = trimmed(form.moshServer);
  // The form has no inputs for these, so without the copy each edit would erase them. A new
  // payload field that the form does not show belongs here too. The detected system is kept even
  // when the address changes; store() then asks for a forced probe.
  if (edited) {
    host.folderId = edited->folderId;
    host.lastConnectedAt = edited->lastConnectedAt;
    host.osId = edited->osId;
    host.osName = edited->osName;
    host.osDetectedAt = edited->osDetectedAt;
  }
  return host;
}

} // namespace vesk
