/*
 * Checks how vault payloads are read from JSON and written back, and what is worked out from them,
 * such as addresses and names. Cases are mostly JSON texts that go through HostPayload::fromJson
 * or payloadFromJson, after which the fields are compared, or the text that comes out when the
 * payload is written again. Comparing dumped text fixes the order of the keys as well as their
 * values, so a new stored field has to be added at its place in these texts. Reading is lenient
 * about missing, null and unknown values, but a value of the wrong kind throws FormatFailure. The
 * tests share no state.
 */
#include "app/core/failure.h"
#include "app/models/vault_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

Json parse(const std::string& text) { return Json::parse(text); }

// Lists the top-level keys in the order the object holds them, so comparing the result checks
// which keys are written and in what order.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(HostPayloadTest, BareHostTakesDefaultsAndWritesOnlyTheAlwaysKeys) {
  const HostPayload host = HostPayload::fromJson(parse(R"({"type":"host"})"));
  EXPECT_EQ(host.port, 22);
  EXPECT_EQ(host.protocol, HostProtocol::ssh);
  EXPECT_EQ(host.authMethod, SshAuthMethod::password);
  EXPECT_EQ(host.credentialSource, CredentialSource::vault);
  EXPECT_EQ(host.keepAliveSeconds, 30);
  EXPECT_EQ(host.proxy, HostProxy{});
  EXPECT_EQ(host.serial, SerialSettings{});
  // Baud rate, then data bits, parity letter and stop bits: 115200, 8, N for none, 1.
  EXPECT_EQ(host.serial.summary(), "115200 8N1");
  // These eleven keys are written even when empty or at their default. Protocol, keep-alive, proxy
  // and serial have defaults too, but are left out as long as they hold them.
  EXPECT_EQ(keysOf(host.toJson()),
            (std::vector<std::string>{"type", "name", "hostname", "port", "username",
                                      "auth_method", "credential_source", "tags", "notes",
                                      "initial_path", "startup_command"}));
}

TEST(HostPayloadTest, FullHostRoundTripsInTableOrder) {
  // Holds the optional keys with values that differ from their defaults, because a default such as
  // a keep-alive of 30 would be left out on writing and the texts would differ. In the environment
  // LANG comes before A, so its order is kept and not sorted.
  const std::string full = R"({"type":"host","name":"db","hostname":"db.example","port":2222,)"
                           R"("username":"root","protocol":"serial","auth_method":"public_key",)"
                           R"("credential_source":"inline","credential_id":"c1","key_id":"k1",)"
                           R"("inline_password":"pw","inline_private_key":"KEY",)"
                           R"("inline_passphrase":"pp","inline_certificate":"cert",)"
                           R"("jump_host_id":"j1","folder_id":"f1","tags":["a","b"],)"
                           R"("notes":"n","initial_path":"/srv","startup_command":"top",)"
                           R"("environment":{"LANG":"C","A":"1"},"keep_alive_seconds":10,)"
                           R"("forward_agent":true,"proxy":{"kind":"socks5","host":"p",)"
                           R"("port":1080,"username":"u","password":"s"},)"
                           R"("serial":{"device":"/dev/ttyUSB0","baud_rate":9600,)"
                           R"("data_bits":7,"parity":"even","stop_bits":2,)"
                           R"("flow_control":"hardware"},"mosh_server":"/usr/bin/mosh-server",)"
                           R"("last_connected_at":1700000000000,"os_id":"debian",)"
                           R"("os_name":"Debian GNU/Linux 12","os_detected_at":1700000000001})";
  const HostPayload host = HostPayload::fromJson(parse(full));
  EXPECT_EQ(host.toJson().dump(), full);
  EXPECT_EQ(host.inlinePassword.view(), "pw");
  // 7 data bits, E for even parity and 2 stop bits give 7E2.
  EXPECT_EQ(host.serial.summary(), "9600 7E2");
}

TEST(HostPayloadTest, OmissionRules) {
  // Each case lists just the keys it is about; other keys in the written object are not looked at.
  struct Case {
    std::string input;
    std::vector<std::string> absentKeys;
    std::vector<std::string> presentKeys;
  };
  const Case cases[] = {
      // Keep-alive 30 and agent forwarding off are not written.
      {R"({"type":"host","keep_alive_seconds":30,"forward_agent":false})",
       {"keep_alive_seconds", "forward_agent"}, {}},
      // A proxy of kind none is not written even with a host and a port.
      {R"({"type":"host","proxy":{"kind":"none","host":"p","port":8080}})", {"proxy"}, {}},
      // Serial settings only for serial hosts.
      {R"({"type":"host","serial":{"device":"/dev/ttyS0"}})", {"serial"}, {}},
      {R"({"type":"host","protocol":"serial"})", {}, {"protocol", "serial"}},
      // The ssh protocol is the default and not written; the others are.
      {R"({"type":"host","protocol":"ssh"})", {"protocol"}, {}},
      {R"({"type":"host","protocol":"mosh"})", {}, {"protocol"}},
      // Empty texts of "when not empty" keys and unset ids and times are not written.
      {R"({"type":"host","inline_password":"","environment":{},"mosh_server":"",)"
       R"("os_id":"","os_name":"","credential_id":null,"last_connected_at":null})",
       {"inline_password", "environment", "mosh_server", "os_id", "os_name", "credential_id",
        "last_connected_at"},
       {}},
  };
  for (const Case& c : cases) {
    // Read and written once, so a key can be missing either because reading dropped its value or
    // because writing left it out. Both are fine here: what counts is the stored form.
    const Json written = HostPayload::fromJson(parse(c.input)).toJson();
    for (const std::string& key : c.absentKeys) EXPECT_FALSE(written.contains(key)) << c.input;
    for (const std::string& key : c.presentKeys) EXPECT_TRUE(written.contains(key)) << c.input;
  }
}

// Another device (an older build, or a hostile probe answer) may have stored a huge or
// control-laden system name: it is read within bounds.
TEST(HostPayloadTest, AnOversizedOperatingSystemIsTrimmedOnRead) {
  Json stored = parse(
      R"({"type":"host","os_id":"Ubuntu\u001b[2J","os_name":"Ubuntu\u202e 24.04\u001b]0;owned\u0007"})");
  // Lengthened after parsing, so that both texts run well past their limits: 100 more characters
  // for the id and 1,048,576 for the name.
  stored["os_id"] = stored["os_id"].get<std::string>() + std::string(100, 'x');
  stored["os_name"] = stored["os_name"].get<std::string>() + std::string(1 << 20, 'y');
  const HostPayload host = HostPayload::fromJson(stored);
  // The id is put in lower case and loses the escape character and the bracket, which leaves
  // "ubuntu2j". These 8 characters and 24 of the added ones make up the limit of 32.
  EXPECT_EQ(host.osId, "ubuntu2j" + std::string(24, 'x'));
  // The name loses its control characters and the direction override U+202E, but keeps case,
  // spaces and printable signs such as "]". The 20 characters left and 108 of the added ones make
  // 128.
  EXPECT_EQ(host.osName, "Ubuntu 24.04]0;owned" + std::string(108, 'y'));
}

TEST(HostPayloadTest, ProxyOfKindNoneReadsBackAsTheEmptyProxy) {
  const HostPayload host = HostPayload::fromJson(
      parse(R"({"type":"host","proxy":{"kind":"none","host":"p","port":8080}})"));
  EXPECT_FALSE(host.proxy.isSet());
  // Kind none is not written at all, so the host and port given with it do not survive a save, and
  // reading back gives the default proxy.
  EXPECT_EQ(HostPayload::fromJson(host.toJson()).proxy, HostProxy{});
  HostProxy proxy;
  proxy.kind = HostProxyKind::http;
  proxy.host = "proxy";
  // A kind and a host are not enough: the proxy counts as set once it has a port too.
  EXPECT_FALSE(proxy.isSet());
  proxy.port = 3128;
  EXPECT_TRUE(proxy.isSet());
  // User name and password are left out while they are empty; the full host above shows them
  // written.
  EXPECT_EQ(proxy.toJson().dump(), R"({"kind":"http","host":"proxy","port":3128})");
}

TEST(HostPayloadTest, UnreadableAndTolerantValues) {
  struct Case {
    std::string input;
    bool readable;
  };
  // Null counts as a missing key, and a real number is accepted where a whole one is expected. A
  // number given as text, a list in place of an object, or a port too large for an integer is
  // refused. So is a payload that is not an object.
  const Case cases[] = {
      {R"({"type":"host","port":"22"})", false},
      {R"({"type":"host","name":5})", false},
      {R"({"type":"host","tags":"a"})", false},
      {R"({"type":"host","proxy":[]})", false},
      {R"({"type":"host","environment":[]})", false},
      {R"({"type":"host","forward_agent":"true"})", false},
      {R"({"type":"host","protocol":1})", false},
      {R"({"type":"host","port":1e300})", false},
      {R"({"type":"host","port":null,"name":null,"tags":null,"proxy":null})", true},
      {R"({"type":"host","port":2222.0})", true},
      {R"(["type","host"])", false},
  };
  for (const Case& c : cases) {
    if (c.readable) {
      EXPECT_NO_THROW(payloadFromJson(parse(c.input))) << c.input;
    } else {
      // The failure must be a FormatFailure; another exception type, such as one from the JSON
      // library, fails the case.
      EXPECT_THROW(payloadFromJson(parse(c.input)), FormatFailure) << c.input;
    }
  }
}

TEST(HostPayloadTest, RealNumbersAreTruncatedAndOtherValuesBecomeTexts) {
  const HostPayload host = HostPayload::fromJson(
      parse(R"({"type":"host","port":2222.9,"keep_alive_seconds":-5.5,"tags":[1,true,"x",2.5],)"
            R"("environment":{"N":1,"B":false,"S":"s"},"last_connected_at":1700000000000.7})"));
  // The fraction is cut off towards zero: 2222.9 becomes 2222, and -5.5 becomes -5, where rounding
  // down would give -6. The negative keep-alive is kept as read.
  EXPECT_EQ(host.port, 2222);
  EXPECT_EQ(host.keepAliveSeconds, -5);
  // Inside tags and environment, numbers and booleans turn into their JSON text. This holds for
  // the elements alone: a name of 5 or tags given as a single text are refused in the test above.
  EXPECT_EQ(host.tags, (std::vector<std::string>{"1", "true", "x", "2.5"}));
  EXPECT_EQ(host.environment,
            (std::vector<std::pair<std::string, std::string>>{{"N", "1"}, {"B", "false"},
                                                              {"S", "s"}}));
  EXPECT_EQ(host.lastConnectedAt, 1700000000000);
}

TEST(HostPayloadTest, UnknownEnumerationTextsTakeTheirFallbacks) {
  // Wire texts are matched by exact case, so "SSH" is as unknown as "kerberos" and gives ssh just
  // because that is the fallback. The credential source is missing altogether and takes its
  // fallback the same way.
  const HostPayload host = HostPayload::fromJson(
      parse(R"({"type":"host","auth_method":"kerberos","protocol":"SSH",)"
            R"("proxy":{"kind":"socks4","host":"p","port":1}})"));
  EXPECT_EQ(host.authMethod, SshAuthMethod::password);
  EXPECT_EQ(host.credentialSource, CredentialSource::vault);
  EXPECT_EQ(host.protocol, HostProtocol::ssh);
  // An unknown proxy kind reads as none, so writing this host again would leave the proxy out.
  EXPECT_EQ(host.proxy.kind, HostProxyKind::none);
}

TEST(HostPayloadTest, AddressAndTarget) {
  struct Case {
    std::string input;
    std::string address;
    std::string target;
  };
  const Case cases[] = {
      {R"({"type":"host","hostname":"a.example","username":"me"})", "a.example",
       "me@a.example"},
      {R"({"type":"host","hostname":"a.example","port":2200})", "a.example:2200",
       "a.example:2200"},
      {R"({"type":"host","hostname":"m","port":22,"protocol":"mosh","username":"u"})", "m",
       "u@m"},
      // Telnet without a port reads 22, which is not Telnet's default.
      {R"({"type":"host","hostname":"t","protocol":"telnet","username":"u"})", "t:22",
       "telnet://t:22"},
      {R"({"type":"host","hostname":"t","protocol":"telnet","port":23})", "t", "telnet://t"},
      {R"({"type":"host","hostname":"ignored","protocol":"serial",)"
       R"("serial":{"device":"/dev/ttyUSB0","parity":"odd","stop_bits":2}})",
       "/dev/ttyUSB0", "/dev/ttyUSB0  \u00B7  115200 8O2"},
      {R"({"type":"host","protocol":"serial","serial":{"device":"/dev/ttyS0","parity":"mark"}})",
       "/dev/ttyS0", "/dev/ttyS0  \u00B7  115200 8N1"},
  };
  for (const Case& c : cases) {
    const HostPayload host = HostPayload::fromJson(parse(c.input));
    EXPECT_EQ(host.address(), c.address) << c.input;
    EXPECT_EQ(host.target(), c.target) << c.input;
  }
}

TEST(HostPayloadTest, HasSecret) {
  struct Case {
    std::string input;
    bool hasSecret;
  };
  // Telnet, serial and agent hosts need nothing stored and so count as having their secret.
  // Otherwise the answer depends on the sign-in method and the source: a password needs a
  // credential id or an inline password, a public key needs a key id or an inline private key. A
  // credential id does not help a public-key host, and an inline key of nothing but spaces and
  // line breaks counts as missing.
  const Case cases[] = {
      {R"({"type":"host","protocol":"telnet"})", true},
      {R"({"type":"host","protocol":"serial"})", true},
      {R"({"type":"host","auth_method":"agent"})", true},
      {R"({"type":"host","credential_source":"inline"})", false},
      {R"({"type":"host","credential_source":"inline","inline_password":"x"})", true},
      {R"({"type":"host"})", false},
      {R"({"type":"host","credential_id":"c"})", true},
      {R"({"type":"host","auth_method":"public_key","credential_source":"inline",)"
       R"("inline_private_key":"  \n \n"})",
       false},
      {R"({"type":"host","auth_method":"public_key","credential_source":"inline",)"
       R"("inline_private_key":"-----BEGIN"})",
       true},
      {R"({"type":"host","auth_method":"public_key","credential_id":"c"})", false},
      {R"({"type":"host","auth_method":"public_key","key_id":"k"})", true},
      {R"({"type":"host","protocol":"mosh","auth_method":"public_key","key_id":"k"})", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPayload::fromJson(parse(c.input)).hasSecret(), c.hasSecret) << c.input;
  }
}

TEST(HostPayloadTest, CopyWithReplacesOnlyGivenFieldsAndCanClearIds) {
  const HostPayload host = HostPayload::fromJson(
      parse(R"({"type":"host","name":"h","credential_id":"c","jump_host_id":"j","os_id":"x"})"));
  // A field that is not named here stays as it is. For the ids, "not given" and "set to nothing"
  // must be told apart, so setToNone clears the credential id while leaving out jumpHostId keeps
  // "j".
  const HostPayload installed = host.copyWith({.authMethod = SshAuthMethod::publicKey,
                                               .credentialSource = CredentialSource::vault,
                                               .credentialId = setToNone<std::string>(),
                                               .keyId = std::optional<std::string>("k")});
  EXPECT_EQ(installed.authMethod, SshAuthMethod::publicKey);
  EXPECT_EQ(installed.credentialId, std::nullopt);
  EXPECT_EQ(installed.keyId, "k");
  EXPECT_EQ(installed.jumpHostId, "j");
  EXPECT_EQ(installed.osId, "x");
  EXPECT_EQ(installed.name, "h");
  // No changes give an equal host, so a field that copyWith forgot to carry over would show up
  // here if it is set in this host.
  EXPECT_EQ(host.copyWith({}), host);
  EXPECT_EQ(host.copyWith({.lastConnectedAt = 5}).lastConnectedAt, 5);
}

TEST(VaultPayloadTest, OtherKindsRoundTripInTableOrder) {
  // Most kinds come once with their optional keys and once without. Folder id, certificate, parent
  // id and first-seen time are written when set; the other keys appear even with an empty text.
  const std::string cases[] = {
      R"({"type":"credential","name":"c","username":"u","password":"p","notes":"","folder_id":"f"})",
      R"({"type":"credential","name":"","username":"","password":"","notes":""})",
      R"({"type":"ssh_key","name":"k","private_key":"PRIV","public_key":"ssh-ed25519 AAAA",)"
      R"("passphrase":"","key_type":"ed25519","fingerprint":"SHA256:x","certificate":"c",)"
      R"("notes":"","folder_id":"f"})",
      R"({"type":"ssh_key","name":"","private_key":"","public_key":"","passphrase":"",)"
      R"("key_type":"","fingerprint":"","notes":""})",
      R"({"type":"folder","name":"prod","parent_id":"p"})",
      R"({"type":"folder","name":""})",
      R"({"type":"known_host","hostname":"h","port":22,"key_type":"ssh-ed25519",)"
      R"("fingerprint":"SHA256:x","first_seen_at":1})",
      R"({"type":"known_host","hostname":"","port":22,"key_type":"","fingerprint":""})",
      R"({"type":"snippet","name":"s","command":"ls","notes":""})",
  };
  for (const std::string& text : cases) {
    // Compares the whole text, so a lost key, an added default or a changed order fails the case.
    EXPECT_EQ(payloadToJson(payloadFromJson(parse(text))).dump(), text);
  }
}

TEST(VaultPayloadTest, MissingKeysTakeDefaults) {
  // Port is the one default here that is not an empty text. The first-seen time has no default and
  // stays out.
  EXPECT_EQ(payloadToJson(payloadFromJson(parse(R"({"type":"known_host"})"))).dump(),
            R"({"type":"known_host","hostname":"","port":22,"key_type":"","fingerprint":""})");
  EXPECT_EQ(payloadToJson(payloadFromJson(parse(R"({"type":"credential"})"))).dump(),
            R"({"type":"credential","name":"","username":"","password":"","notes":""})");
}

TEST(VaultPayloadTest, UnknownOrMissingTypeReadsAsSnippet) {
  // The first text has an unknown type and a key that snippets do not have, the second has no type
  // at all. Both are written back as the same snippet, so "extra" and the unknown type are lost on
  // saving.
  for (const std::string text : {R"({"type":"macro","name":"m","command":"c","extra":1})",
                                 R"({"name":"m","command":"c"})"}) {
    const VaultPayload payload = payloadFromJson(parse(text));
    EXPECT_EQ(payloadKind(payload), VaultItemKind::snippet);
    EXPECT_EQ(payloadToJson(payload).dump(), R"({"type":"snippet","name":"m","command":"c","notes":""})");
  }
  // A type that is not a text is an error, not an unknown type, and does not fall back to a
  // snippet.
  EXPECT_THROW(payloadFromJson(parse(R"({"type":7})")), FormatFailure);
}

TEST(VaultPayloadTest, NamesAndKnownHostKeys) {
  struct Case {
    std::string input;
    std::string name;
  };
  // A known host has no name of its own, so it is made from the address, with the port left out
  // when it is 22.
  const Case cases[] = {
      {R"({"type":"host","name":"web"})", "web"},
      {R"({"type":"credential","name":"cred"})", "cred"},
      {R"({"type":"ssh_key","name":"key"})", "key"},
      {R"({"type":"folder","name":"dir"})", "dir"},
      {R"({"type":"snippet","name":"snip"})", "snip"},
      {R"({"type":"known_host","hostname":"h.example","port":22})", "h.example"},
      {R"({"type":"known_host","hostname":"h.example","port":2200})", "h.example:2200"},
  };
  for (const Case& c : cases) {
    const VaultItem item{.id = "id", .payload = payloadFromJson(parse(c.input))};
    EXPECT_EQ(item.name(), c.name);
  }
  // The key, unlike the name, includes the port even when it is 22, so the two texts cannot stand
  // in for each other.
  EXPECT_EQ(KnownHostPayload::keyFor("h.example", 22), "h.example:22");
  EXPECT_EQ(KnownHostPayload::keyFor("h.example", 2200), "h.example:2200");
}

TEST(VaultEnumsTest, WireTextsAndFallbacks) {
  EXPECT_EQ(toWire(VaultItemKind::sshKey), "ssh_key");
  EXPECT_EQ(toWire(VaultItemKind::knownHost), "known_host");
  // The enumerator differs from its wire text, as inline is a reserved word in C++. The stored
  // text is what other devices read and must stay the same.
  EXPECT_EQ(toWire(CredentialSource::inlined), "inline");
  EXPECT_EQ(toWire(SshAuthMethod::publicKey), "public_key");
  EXPECT_EQ(fromWire<VaultItemKind>("folder"), VaultItemKind::folder);
  // No text at all is treated like an unknown one and gives the fallback of that enumeration.
  EXPECT_EQ(fromWire<VaultItemKind>(std::nullopt), VaultItemKind::snippet);
  // The capital letter makes this an unknown text, so the result is the fallback ssh and not
  // telnet.
  EXPECT_EQ(fromWire<HostProtocol>("Telnet"), HostProtocol::ssh);
  EXPECT_EQ(fromWire<CredentialSource>("inline"), CredentialSource::inlined);
  EXPECT_EQ(fromWire<CredentialSource>(std::nullopt), CredentialSource::vault);
  EXPECT_EQ(fromWire<HostProxyKind>("socks5"), HostProxyKind::socks5);
  // Labels are for display and are separate from the wire texts, so they can be reworded without
  // touching stored data.
  EXPECT_EQ(label(HostProtocol::mosh), "Mosh");
  EXPECT_EQ(label(HostProtocol::ssh), "SSH");
}

TEST(VaultItemTest, KindAndNameFollowThePayload) {
  // Neither kind nor name is given for the item; both are taken from the payload it holds.
  // Revision and deleted flag are left out to check their defaults of 0 and false.
  VaultItem item{.id = "0b6f5f8e-8d5b-4a7e-9a3c-2f1e0d9c8b7a",
                 .payload = CredentialPayload{.name = "prod"}};
  EXPECT_EQ(item.kind(), VaultItemKind::credential);
  EXPECT_EQ(item.name(), "prod");
  EXPECT_EQ(item.rev, 0);
  EXPECT_FALSE(item.deleted);
}

} // namespace
} // namespace vesk
