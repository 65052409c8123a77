/*
 * Converts host records between their C++ form and JSON, and derives from them the address texts
 * and the answer to whether sign-in needs a question. HostPayload hands its proxy and serial parts
 * to HostProxy and SerialSettings in both directions. toJson leaves out a number of fields at
 * their default values and fromJson supplies those defaults again, so the two must change
 * together. copyWith applies a set of changes to a copy and leaves the original as it is.
 */
#include "app/models/host_payload.h"

#include "app/models/host_os.h"

namespace vesk {
namespace {

// Copies the text out of SecretText into an ordinary JSON string, so the object itself then
// carries the secret. An empty secret writes no key, and readSecret turns the missing key back
// into an empty secret.
void writeSecret(Json& object, const char* key, const SecretText& secret) {
  if (!secret.empty()) object[key] = std::string(secret.view());
}

// For fields that may be cleared: the outer optional tells whether to change the field, the inner
// one is its new value, possibly none. The overload below would match such a field too, but this
// one is more specialized and is chosen.
template <typename T> void apply(std::optional<T>& field, const Replacement<T>& change) {
  if (change) field = *change;
}

// For plain fields. An empty text that is given counts as a change, so osId and osName can be
// emptied this way.
template <typename T> void apply(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

} // namespace

bool HostProxy::isSet() const {
  return kind != HostProxyKind::none && !host.empty() && port > 0;
}

// A missing port reads as 0, which keeps isSet() false.
HostProxy HostProxy::fromJson(const Json& object) {
  HostProxy proxy;
  proxy.kind = readEnum<HostProxyKind>(object, "kind");
  proxy.host = readText(object, "host");
  proxy.port = readInt(object, "port", 0);
  proxy.username = readText(object, "username");
  proxy.password = readSecret(object, "password");
  return proxy;
}

Json HostProxy::toJson() const {
  Json object = Json::object();
  object["kind"] = toWire(kind);
  object["host"] = host;
  object["port"] = port;
  if (!username.empty()) object["username"] = username;
  writeSecret(object, "password", password);
  return object;
}

// Parity texts other than "odd" and "even" show as N. 9600 baud, 7 data bits, "even" and 2 stop
// bits give "9600 7E2".
std::string SerialSettings::summary() const {
  const char parityLetter = parity == "odd" ? 'O' : parity == "even" ? 'E' : 'N';
  return std::to_string(baudRate) + " " + std::to_string(dataBits) + parityLetter +
         std::to_string(stopBits);
}

// The fallbacks are the member defaults of the fresh object, so they are stated in the struct
// alone: an empty JSON object gives 115200 8N1 and no device.
SerialSettings SerialSettings::fromJson(const Json& object) {
  SerialSettings serial;
  serial.device = readText(object, "device");
  serial.baudRate = readInt(object, "baud_rate", serial.baudRate);
  serial.dataBits = readInt(object, "data_bits", serial.dataBits);
  serial.parity = readText(object, "parity", serial.parity);
  serial.stopBits = readInt(object, "stop_bits", serial.stopBits);
  serial.flowControl = readText(object, "flow_control", serial.flowControl);
  return serial;
}

Json SerialSettings::toJson() const {
  Json object = Json::object();
  object["device"] = device;
  object["baud_rate"] = baudRate;
  object["data_bits"] = dataBits;
  object["parity"] = parity;
  object["stop_bits"] = stopBits;
  object["flow_control"] = flowControl;
  return object;
}

std::string HostPayload::address() const {
  if (protocol == HostProtocol::serial) return serial.device;
  // Each protocol is measured against its own default, so port 22 is left out for SSH but shown as
  // ":22" for Telnet.
  const int defaultPort = protocol == HostProtocol::telnet ? 23 : 22;
  return port == defaultPort ? hostname : hostname + ":" + std::to_string(port);
}

// Serial gives the device, a middle dot and the line settings; Telnet gives a URL without the
// username. SSH and Mosh share "user@address", or the bare address when the username is empty.
std::string HostPayload::target() const {
  switch (protocol) {
  case HostProtocol::serial: return serial.device + "  \u00B7  " + serial.summary();
  case HostProtocol::telnet: return "telnet://" + address();
  case HostProtocol::ssh:
  case HostProtocol::mosh: break;
  }
  return username.empty() ? address() : username + "@" + address();
}

// Telnet and serial return before authMethod is looked at. For a vault source only the presence of
// an id is checked, not whether the item exists, and an inline key counts whatever
// inlinePassphrase holds.
bool HostPayload::hasSecret() const {
  if (protocol == HostProtocol::telnet || protocol == HostProtocol::serial) return true;
  switch (authMethod) {
  case SshAuthMethod::agent: return true;
  case SshAuthMethod::password:
    return credentialSource == CredentialSource::inlined ? !inlinePassword.empty()
                                                         : credentialId.has_value();
  case SshAuthMethod::publicKey:
    return credentialSource == CredentialSource::inlined ? !inlinePrivateKey.blank()
                                                         : keyId.has_value();
  }
  // Reached only by a value outside the enumeration, as the switch covers its enumerators.
  return false;
}

HostPayload HostPayload::copyWith(const HostChanges& changes) const {
  HostPayload copy = *this;
  apply(copy.authMethod, changes.authMethod);
  apply(copy.credentialSource, changes.credentialSource);
  // Neither apply fits here: the field is optional but the change has a single level, so a time
  // can be set through copyWith but not cleared.
  if (changes.lastConnectedAt) copy.lastConnectedAt = *changes.lastConnectedAt;
  apply(copy.osId, changes.osId);
  apply(copy.osName, changes.osName);
  if (changes.osDetectedAt) copy.osDetectedAt = *changes.osDetectedAt;
  apply(copy.credentialId, changes.credentialId);
  apply(copy.keyId, changes.keyId);
  apply(copy.jumpHostId, changes.jumpHostId);
  return copy;
}

// Missing keys take defaults, while a value of the wrong type throws FormatFailure and no host is
// returned. The "type" key that toJson writes is not read here, so the caller must already know
// that the record is a host.
HostPayload HostPayload::fromJson(const Json& object) {
  requireObject(object, "A host");
  HostPayload host;
  host.name = readText(object, "name");
  host.hostname = readText(object, "hostname");
  host.port = readInt(object, "port", 22);
  host.username = readText(object, "username");
  host.protocol = readEnum<HostProtocol>(object, "protocol");
  host.authMethod = readEnum<SshAuthMethod>(object, "auth_method");
  host.credentialSource = readEnum<CredentialSource>(object, "credential_source");
  host.credentialId = readOptionalText(object, "credential_id");
  host.keyId = readOptionalText(object, "key_id");
  host.inlinePassword = readSecret(object, "inline_password");
  host.inlinePrivateKey = readSecret(object, "inline_private_key");
  host.inlinePassphrase = readSecret(object, "inline_passphrase");
  host.inlineCertificate = readText(object, "inline_certificate");
  host.jumpHostId = readOptionalText(object, "jump_host_id");
  host.folderId = readOptionalText(object, "folder_id");
  host.tags = readTextList(object, "tags");
  host.notes = readText(object, "notes");
  host.initialPath = readText(object, "initial_path");
  host.startupCommand = readText(object, "startup_command");
  host.environment = readTextMap(object, "environment");
  host.keepAliveSeconds = readInt(object, "keep_alive_seconds", 30);
  host.forwardAgent = readFlag(object, "forward_agent", false);
  // Without the key the proxy keeps its member defaults, whose kind is none.
  if (const Json* proxy = readObject(object, "proxy")) host.proxy = HostProxy::fromJson(*proxy);
  if (const Json* serial = readObject(object, "serial")) {
    host.serial = SerialSettings::fromJson(*serial);
  }
  host.moshServer = readText(object, "mosh_server");
  host.lastConnectedAt = readOptionalInteger(object, "last_connected_at");
  // Kept within bounds even when another device stored more (as an older one could).
  host.osId = HostOs::keptId(readText(object, "os_id"));
  host.osName = HostOs::keptName(readText(object, "os_name"));
  host.osDetectedAt = readOptionalInteger(object, "os_detected_at");
  return host;
}

Json HostPayload::toJson() const {
  Json object = Json::object();
  object["type"] = toWire(kind);
  object["name"] = name;
  object["hostname"] = hostname;
  object["port"] = port;
  object["username"] = username;
  // SSH is the fallback in WireNames<HostProtocol>, so a missing key reads back as SSH.
  if (protocol != HostProtocol::ssh) object["protocol"] = toWire(protocol);
  object["auth_method"] = toWire(authMethod);
  object["credential_source"] = toWire(credentialSource);
  writeIfSet(object, "credential_id", credentialId);
  writeIfSet(object, "key_id", keyId);
  writeSecret(object, "inline_password", inlinePassword);
  writeSecret(object, "inline_private_key", inlinePrivateKey);
  writeSecret(object, "inline_passphrase", inlinePassphrase);
  if (!inlineCertificate.empty()) object["inline_certificate"] = inlineCertificate;
  writeIfSet(object, "jump_host_id", jumpHostId);
  writeIfSet(object, "folder_id", folderId);
  object["tags"] = tags;
  object["notes"] = notes;
  object["initial_path"] = initialPath;
  object["startup_command"] = startupCommand;
  if (!environment.empty()) {
    Json variables = Json::object();
    // Json keeps insertion order, so the variables are stored in the order of the list. If a name
    // occurs twice, its last value is stored in the place of the first.
    for (const auto& [key, value] : environment) variables[key] = value;
    object["environment"] = std::move(variables);
  }
  // This 30 must match the one in fromJson: if only one changed, hosts stored without the key
  // would come back with another interval.
  if (keepAliveSeconds != 30) object["keep_alive_seconds"] = keepAliveSeconds;
  if (forwardAgent) object["forward_agent"] = true;
  // Tests the kind rather than isSet(), so a proxy that is only partly filled in is stored as
  // well.
  if (proxy.kind != HostProxyKind::none) object["proxy"] = proxy.toJson();
  // Serial settings are stored only under the serial protocol; a host saved with another one reads
  // them back as defaults.
  if (protocol == HostProtocol::serial) object["serial"] = serial.toJson();
  if (!moshServer.empty()) object["mosh_server"] = moshServer;
  // Tests whether a time is set, not its value, so 0 is written too.
  if (lastConnectedAt) object["last_connected_at"] = *lastConnectedAt;
  if (!osId.empty()) object["os_id"] = osId;
  if (!osName.empty()) object["os_name"] = osName;
  if (osDetectedAt) object["os_detected_at"] = *osDetectedAt;
  return object;
}

} // namespace vesk
