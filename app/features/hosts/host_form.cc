#include "app/features/hosts/host_form.h"

#include "app/core/ssh/ssh_certificate.h"
#include "app/core/trimmed.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vesk {
namespace {

std::optional<int> integerOf(const std::string& text) {
  const std::string digits = trimmed(text);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

bool inRange(const std::string& text, int low, int high) {
  const std::optional<int> value = integerOf(text);
  return value && *value >= low && *value <= high;
}

bool validName(std::string_view name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

bool signsInOverSsh(HostProtocol protocol) {
  return protocol == HostProtocol::ssh || protocol == HostProtocol::mosh;
}

// The sign-in fields' first fault, checked in the order the editor lists them.
std::optional<std::string> signInError(const HostForm& form) {
  switch (form.signIn) {
  case AuthChoice::typedPassword:
    if (form.password.empty()) return "Enter the password for this host.";
    break;
  case AuthChoice::savedCredential:
    if (!form.credentialId) return "Choose a credential, or enter a password instead.";
    break;
  case AuthChoice::typedKey:
    if (trimmed(form.privateKey.view()).empty()) {
      return "Paste the private key, including its BEGIN and END lines.";
    }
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

EnvironmentRead parseEnvironment(std::string_view text) {
  EnvironmentRead read;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ++number;
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    const std::string name = equals == std::string::npos ? "" : trimmed(line.substr(0, equals));
    if (!validName(name)) {
      return {.error = "Write one variable per line as NAME=value. Line " +
                       std::to_string(number) + " has no valid name."};
    }
    std::string value = trimmed(std::string_view(line).substr(equals + 1));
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

std::string portForProtocol(const std::string& portText, HostProtocol protocol) {
  const std::optional<int> port = integerOf(portText);
  if (protocol == HostProtocol::telnet && port == 22) return "23";
  if (signsInOverSsh(protocol) && port == 23) return "22";
  return portText;
}

bool HostFormErrors::any() const {
  return name || hostname || username || port || signIn || certificate || environment ||
         proxy || keepAlive || serialDevice;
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
  if (!overSsh) return errors;
  if (trimmed(form.username).empty()) errors.username = "Enter the user to sign in as.";
  errors.signIn = signInError(form);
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
  if (form.proxyKind != HostProxyKind::none &&
      (trimmed(form.proxyAddress).empty() || !inRange(form.proxyPort, 1, 65535))) {
    errors.proxy = "Enter the proxy address and a port between 1 and 65535.";
  }
  errors.environment = parseEnvironment(form.environment).error;
  return errors;
}

} // namespace vesk
