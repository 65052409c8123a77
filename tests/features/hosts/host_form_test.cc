#include "app/features/hosts/host_form.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

TEST(HostFormTest, EnvironmentLinesAreReadInOrderOrTheFirstBadLineIsNamed) {
  struct Case {
    std::string text;
    Variables variables;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"", {}, std::nullopt},
      {"LANG=C\n\n# comment\n9X=1",
       {},
       "Write one variable per line as NAME=value. Line 4 has no valid name."},
      {"FOO=\n  BAR = two words \nFOO=later", {{"FOO", "later"}, {"BAR", "two words"}}, {}},
      {"A=x=y", {{"A", "x=y"}}, std::nullopt},
      {"=value", {}, "Write one variable per line as NAME=value. Line 1 has no valid name."},
      {"_OK=1\nno equals",
       {},
       "Write one variable per line as NAME=value. Line 2 has no valid name."},
      {"ÜBER=1", {}, "Write one variable per line as NAME=value. Line 1 has no valid name."},
  };
  for (const Case& test : cases) {
    const EnvironmentRead read = parseEnvironment(test.text);
    EXPECT_EQ(read.error, test.error) << test.text;
    if (!test.error) {
      EXPECT_EQ(read.variables, test.variables) << test.text;
    }
  }
}

TEST(HostFormTest, ThePortFollowsTheProtocolOnlyFromItsDefault) {
  EXPECT_EQ(portForProtocol("22", HostProtocol::telnet), "23");
  EXPECT_EQ(portForProtocol("23", HostProtocol::ssh), "22");
  EXPECT_EQ(portForProtocol(" 23 ", HostProtocol::mosh), "22");
  EXPECT_EQ(portForProtocol("2222", HostProtocol::telnet), "2222");
  EXPECT_EQ(portForProtocol("22", HostProtocol::serial), "22");
  EXPECT_EQ(portForProtocol("", HostProtocol::telnet), "");
}

TEST(HostFormTest, EachFieldSaysWhatIsWrong) {
  const HostForm good{.name = "db", .hostname = "db.example.com", .username = "root",
                      .password = SecretText("hunter2")};
  EXPECT_FALSE(validateHostForm(good).any());

  struct Case {
    const char* what;
    HostForm form;
    std::optional<std::string> HostFormErrors::*field;
    std::string message;
  };
  auto with = [&](auto change) {
    HostForm form = good;
    change(form);
    return form;
  };
  const Case cases[] = {
      {"no name", with([](HostForm& f) { f.name = "  "; }), &HostFormErrors::name,
       "Give this host a name."},
      {"no hostname", with([](HostForm& f) { f.hostname = ""; }), &HostFormErrors::hostname,
       "Enter a hostname or an IP address."},
      {"port 70000", with([](HostForm& f) { f.port = "70000"; }), &HostFormErrors::port,
       "Enter a port between 1 and 65535."},
      {"port 0", with([](HostForm& f) { f.port = "0"; }), &HostFormErrors::port,
       "Enter a port between 1 and 65535."},
      {"no user", with([](HostForm& f) { f.username = ""; }), &HostFormErrors::username,
       "Enter the user to sign in as."},
      {"no password", with([](HostForm& f) { f.password = SecretText(); }),
       &HostFormErrors::signIn, "Enter the password for this host."},
      {"no credential", with([](HostForm& f) { f.signIn = AuthChoice::savedCredential; }),
       &HostFormErrors::signIn, "Choose a credential, or enter a password instead."},
      {"no key", with([](HostForm& f) { f.signIn = AuthChoice::typedKey; }),
       &HostFormErrors::signIn, "Paste the private key, including its BEGIN and END lines."},
      {"a public key",
       with([](HostForm& f) {
         f.signIn = AuthChoice::typedKey;
         f.privateKey = SecretText("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI ada@desk");
       }),
       &HostFormErrors::signIn, "This does not look like a private key. Paste the whole file."},
      {"no saved key", with([](HostForm& f) { f.signIn = AuthChoice::savedKey; }),
       &HostFormErrors::signIn, "Choose a key, or paste one instead."},
      {"keepalive 3601", with([](HostForm& f) { f.keepAlive = "3601"; }),
       &HostFormErrors::keepAlive,
       "Enter a number of seconds from 0 to 3600. 0 turns keepalive off."},
      {"keepalive empty", with([](HostForm& f) { f.keepAlive = ""; }), &HostFormErrors::keepAlive,
       "Enter a number of seconds from 0 to 3600. 0 turns keepalive off."},
      {"proxy without port",
       with([](HostForm& f) {
         f.proxyKind = HostProxyKind::socks5;
         f.proxyAddress = "proxy.example.com";
       }),
       &HostFormErrors::proxy, "Enter the proxy address and a port between 1 and 65535."},
      {"bad environment", with([](HostForm& f) { f.environment = "1=2"; }),
       &HostFormErrors::environment,
       "Write one variable per line as NAME=value. Line 1 has no valid name."},
      // Typed into the host's terminal, a control character would act there.
      {"a value with Ctrl+U", with([](HostForm& f) { f.environment = "X=a\x15touch /tmp/p #"; }),
       &HostFormErrors::environment, "Remove the control characters from this value."},
      {"a value with a C1 character",
       with([](HostForm& f) { f.environment = "LANG=C\nX=a\xc2\x9b" "b"; }),
       &HostFormErrors::environment, "Remove the control characters from this value."},
      {"a folder with escape", with([](HostForm& f) { f.startFolder = "/srv\x1b[A"; }),
       &HostFormErrors::startFolder, "Remove the control characters from this value."},
      {"a command with delete", with([](HostForm& f) { f.startupCommand = "tmux\x7f"; }),
       &HostFormErrors::startupCommand, "Remove the control characters from this value."},
      {"serial without device",
       with([](HostForm& f) {
         f.protocol = HostProtocol::serial;
         f.hostname = "";
       }),
       &HostFormErrors::serialDevice, "Choose or type the serial port, such as /dev/ttyUSB0."},
  };
  for (const Case& test : cases) {
    const HostFormErrors errors = validateHostForm(test.form);
    EXPECT_EQ(errors.*test.field, test.message) << test.what;
  }

  // Accepted at the edges, and only the fields a protocol has are checked.
  for (const char* seconds : {"0", "3600"}) {
    EXPECT_FALSE(validateHostForm(with([&](HostForm& f) { f.keepAlive = seconds; })).any());
  }
  EXPECT_FALSE(validateHostForm(with([](HostForm& f) { f.signIn = AuthChoice::agent; })).any());
  const HostForm telnet = with([](HostForm& f) {
    f.protocol = HostProtocol::telnet;
    f.username = "";
    f.password = SecretText();
    f.keepAlive = "";
    f.environment = "not valid";
  });
  EXPECT_FALSE(validateHostForm(telnet).any());
  const HostForm serial = with([](HostForm& f) {
    f.protocol = HostProtocol::serial;
    f.hostname = "";
    f.port = "";
    f.serialDevice = "/dev/ttyUSB0";
  });
  EXPECT_FALSE(validateHostForm(serial).any());
}

TEST(HostFormTest, AMalformedCertificateIsRefusedWithTheReadersSentence) {
  HostForm form{.name = "db", .hostname = "db", .username = "root",
                .signIn = AuthChoice::typedKey,
                .privateKey = SecretText("-----BEGIN OPENSSH PRIVATE KEY-----\n...\n"),
                .certificate = "ssh-ed25519-cert-v01@openssh.com not-base64"};
  const HostFormErrors errors = validateHostForm(form);
  ASSERT_TRUE(errors.certificate.has_value());
  EXPECT_FALSE(errors.certificate->empty());
  EXPECT_EQ(errors.certificate->back(), '.'); // a sentence
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// A host of each protocol with every field it has, as the editor would have saved it.
std::vector<HostPayload> everyKindOfHost() {
  return {
      HostPayload{.name = "db",
                  .hostname = "db.example.com",
                  .port = 2222,
                  .username = "postgres",
                  .authMethod = SshAuthMethod::password,
                  .credentialSource = CredentialSource::inlined,
                  .inlinePassword = SecretText("hunter2 "),
                  .jumpHostId = "bastion",
                  .folderId = "folder-1",
                  .tags = {"production", "database"},
                  .notes = "Primary.",
                  .initialPath = "/var/lib",
                  .startupCommand = "tmux attach",
                  .environment = {{"LANG", "C"}, {"EMPTY", ""}},
                  .keepAliveSeconds = 0,
                  .forwardAgent = true,
                  .proxy = {.kind = HostProxyKind::http,
                            .host = "proxy.example.com",
                            .port = 8080,
                            .username = "me",
                            .password = SecretText("proxy secret")},
                  .lastConnectedAt = 1700000000000,
                  .osId = "debian",
                  .osName = "Debian 12"},
      HostPayload{.name = "edge",
                  .hostname = "edge.example.com",
                  .username = "me",
                  .protocol = HostProtocol::mosh,
                  .authMethod = SshAuthMethod::publicKey,
                  .credentialSource = CredentialSource::vault,
                  .keyId = "key-1",
                  .keepAliveSeconds = 3600,
                  .moshServer = "/usr/local/bin/mosh-server"},
      HostPayload{.name = "switch",
                  .hostname = "10.0.0.2",
                  .port = 23,
                  .protocol = HostProtocol::telnet,
                  .tags = {"lab"}},
      HostPayload{.name = "console",
                  .protocol = HostProtocol::serial,
                  .notes = "Rack 4.",
                  .serial = {.device = "/dev/ttyUSB0",
                             .baudRate = 9600,
                             .dataBits = 7,
                             .parity = "even",
                             .stopBits = 2,
                             .flowControl = "hardware"}},
  };
}

TEST(HostFormTest, AStoredHostReadsIntoTheFormAndBackUnchanged) {
  for (const HostPayload& host : everyKindOfHost()) {
    const HostForm form = formOf(host);
    EXPECT_FALSE(validateHostForm(form).any()) << host.name;
    EXPECT_EQ(hostPayloadOf(form, host), host) << host.name;
  }
  EXPECT_EQ(formOf(everyKindOfHost()[0]).environment, "LANG=C\nEMPTY=");
  EXPECT_EQ(formOf(everyKindOfHost()[0]).tags, "production, database");
  EXPECT_EQ(formOf(std::nullopt).port, "22");
  EXPECT_EQ(formOf(std::nullopt).keepAlive, "30");
}

TEST(HostFormTest, AHostKeepsOnlyWhatItsProtocolHas) {
  // What was typed while the host was an SSH host does not reach a Telnet host.
  HostForm form = formOf(everyKindOfHost()[0]);
  form.protocol = HostProtocol::telnet;
  form.port = "23";
  const HostPayload telnet = hostPayloadOf(form, std::nullopt);
  EXPECT_EQ(telnet.authMethod, SshAuthMethod::password); // the choice, typed: as it reads back
  EXPECT_EQ(telnet.credentialSource, CredentialSource::inlined);
  EXPECT_EQ(telnet.username, "");
  EXPECT_TRUE(telnet.inlinePassword.empty());
  EXPECT_EQ(telnet.proxy, HostProxy{});
  EXPECT_TRUE(telnet.environment.empty());
  EXPECT_EQ(telnet.keepAliveSeconds, 30);
  EXPECT_FALSE(telnet.forwardAgent);
  EXPECT_EQ(telnet.jumpHostId, std::nullopt);
  EXPECT_EQ(telnet.startupCommand, "");
  EXPECT_EQ(telnet.notes, "Primary.");
  EXPECT_EQ(telnet.tags, (std::vector<std::string>{"production", "database"}));
  EXPECT_EQ(telnet.lastConnectedAt, std::nullopt); // a new host
}

TEST(HostFormTest, ATypedSecretSavedToTheVaultIsUsedFromThere) {
  HostForm form{.name = " db ", .hostname = "db", .username = "root",
                .password = SecretText("hunter2"), .tags = " a, ,b ,"};
  const HostPayload inlined = hostPayloadOf(form, std::nullopt);
  EXPECT_EQ(inlined.credentialSource, CredentialSource::inlined);
  EXPECT_EQ(inlined.inlinePassword.view(), "hunter2");
  EXPECT_EQ(inlined.name, "db");
  EXPECT_EQ(inlined.tags, (std::vector<std::string>{"a", "b"}));

  const HostPayload saved = hostPayloadOf(form, std::nullopt, "credential-9");
  EXPECT_EQ(saved.credentialSource, CredentialSource::vault);
  EXPECT_EQ(saved.credentialId, "credential-9");
  EXPECT_TRUE(saved.inlinePassword.empty());
}

TEST(HostFormTest, TheSecretAlsoSavedIsNamedAfterTheHostUnlessNamed) {
  HostForm form{.name = " db ", .hostname = "db", .username = " root ",
                .password = SecretText("hunter2 ")};
  EXPECT_EQ(sharedSecretOf(form, false, ""), std::nullopt); // not asked for
  const auto credential = sharedSecretOf(form, true, "  ");
  ASSERT_TRUE(credential);
  EXPECT_EQ(*credential, VaultPayload(CredentialPayload{
                             .name = "db", .username = "root", .password = SecretText("hunter2 ")}));
  EXPECT_EQ(std::get<CredentialPayload>(*sharedSecretOf(form, true, " Ops ")).name, "Ops");

  form.signIn = AuthChoice::typedKey;
  form.privateKey = SecretText("\n-----BEGIN OPENSSH PRIVATE KEY-----\nAA\n");
  form.passphrase = SecretText(" words ");
  form.certificate = " ssh-ed25519-cert-v01@openssh.com AAAA \n";
  EXPECT_EQ(sharedSecretOf(form, true, ""),
            VaultPayload(SshKeyPayload{.name = "db",
                                       .privateKey = SecretText("-----BEGIN OPENSSH PRIVATE KEY-----\nAA"),
                                       .passphrase = SecretText(" words "),
                                       .certificate = "ssh-ed25519-cert-v01@openssh.com AAAA"}));
  // Nothing typed to save: a vault item or the agent, or a protocol without sign-in.
  for (AuthChoice choice : {AuthChoice::savedCredential, AuthChoice::savedKey, AuthChoice::agent}) {
    form.signIn = choice;
    EXPECT_EQ(sharedSecretOf(form, true, ""), std::nullopt);
  }
  form.signIn = AuthChoice::typedPassword;
  form.protocol = HostProtocol::telnet;
  EXPECT_EQ(sharedSecretOf(form, true, ""), std::nullopt);
}

TEST(HostFormTest, FurtherOptionsShowAtOnceWhenTheHostUsesThem) {
  EXPECT_FALSE(hasAdvanced(std::nullopt));
  EXPECT_FALSE(hasAdvanced(HostPayload{.name = "plain"}));
  const std::vector<HostPayload> advanced = {
      {.jumpHostId = "bastion"},
      {.environment = {{"LANG", "C"}}},
      {.keepAliveSeconds = 0},
      {.forwardAgent = true},
      {.proxy = {.kind = HostProxyKind::socks5}},
      {.moshServer = "/opt/mosh-server"},
  };
  for (const HostPayload& host : advanced) EXPECT_TRUE(hasAdvanced(host));
}

} // namespace
} // namespace vesk
