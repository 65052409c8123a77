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
