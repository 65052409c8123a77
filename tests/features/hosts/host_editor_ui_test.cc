// The host editor in the real app as the launcher builds it, against a real vesk-sync, driven
// with real input: hosts of every protocol added, reopened, refused and synced to a second
// device.
#include "app/core/ssh/ssh_certificate.h"
#include "app/core/trimmed.h"
#include "app/design/virtual_list.h"
#include "app/features/hosts/host_editor.h"
#include "plugins/serial/serial_plugin.h"
#include "tests/features/hosts/host_editor_driver.h"
#include "tests/support/plugin_registration.h"
#include "tests/support/real_app.h"
#include "tests/support/run_loop.h"
#include "tests/support/sshd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <map>
#include <string>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::runUntilDone;

// The signed-in app with its hosts screen; the editor driven by its controls' names.
class HostsApp : public testing::HostEditorDriver {
public:
  explicit HostsApp(const testing::SyncServer& server, int width = 1100,
                    const char* theme = "light")
      : HostEditorDriver([this] { return m_app.window(); }),
        m_app((Gtk::Main::init_gtkmm_internals(), server), width, theme) {
    m_app.signIn();
  }

  testing::RealApp& app() { return m_app; }
  VaultRepository& vault() { return m_app.app()->vault(); }
  std::vector<VaultItem> hosts() { return hostsOf(m_app.state()); }
  const HostPayload* host(const std::string& name) {
    for (const VaultItem& item : m_app.state().items) {
      const auto* host = std::get_if<HostPayload>(&item.payload);
      if (host && !item.deleted && host->name == name) return host;
    }
    return nullptr;
  }
  OptionalId idOf(const std::string& name) {
    for (const VaultItem& item : hosts()) {
      if (item.name() == name) return item.id;
    }
    return std::nullopt;
  }

  void openNew() {
    m_app.press("Add host");
    ASSERT_TRUE(m_app.waitFor([&] { return editor() && m_app.shows("Add a host"); }));
  }
  void openEdit(const std::string& name) {
    m_app.press("More actions for " + name);
    ASSERT_TRUE(m_app.waitFor([&] { return testing::findMenuItem("Edit host") != nullptr; }));
    testing::click(testing::findMenuItem("Edit host"));
    ASSERT_TRUE(m_app.waitFor([&] { return editor() && m_app.shows("Edit host"); }));
  }

private:
  testing::RealApp m_app;
};

// A second device of the same account, synced to the server's latest.
std::map<std::string, HostPayload> hostsOnASecondDevice(const testing::SyncServer& server) {
  testing::TempDir folder;
  VaultRepository other(VaultRepository::Environment{.dataDirectory = folder.path(),
                                                     .defaultServerUrl = server.url(),
                                                     .now = testing::realNow,
                                                     .deviceName = "second"});
  runUntilDone(other.bootstrap());
  runUntilDone(other.signIn(testing::kAccountEmail, SecretText(testing::kAccountPassword)));
  runUntilDone(other.sync());
  EXPECT_TRUE(testing::runLoopUntil([&] { return !other.state().value().syncing; }, 20s));
  std::map<std::string, HostPayload> hosts;
  for (const VaultItem& item : hostsOf(other.state().value())) {
    hosts.emplace(item.name(), std::get<HostPayload>(item.payload));
  }
  return hosts;
}

TEST(HostEditorUiTest, EveryProtocolWithEveryFieldIsSavedReopenedAndSynced) {
  testing::SyncServer server;
  testing::makeAccount(server);
  testing::TempDir keys;
  const testing::TestKey key = testing::makeKey(keys, "id", "ed25519", "openssh", "key words");
  const testing::TestKey ca = testing::makeKey(keys, "ca", "ed25519");
  const std::string certificate = testing::certifyKey(key, ca, "-n deploy");
  HostsApp hosts(server);

  // A jump host signing in with a typed password, also saved for other hosts.
  hosts.openNew();
  hosts.fill("Name", "Bastion");
  hosts.fill("Hostname", "bastion.example.com");
  hosts.fill("Username", "ops");
  hosts.fill("Password", "hunter2 hunter2");
  hosts.tick("Also save this to the vault for other hosts to use");
  hosts.fill("Save it as", "Ops password");
  hosts.save();

  // SSH with a credential of the vault, through the jump host and a proxy, with every option.
  hosts.openNew();
  hosts.fill("Name", "Web one");
  hosts.fill("Hostname", "web1.example.com");
  hosts.fill("Port", "2222");
  hosts.fill("Username", "deploy");
  hosts.choose("Sign in with", "A credential from the vault");
  hosts.choose("Credential", "Ops password  ·  ops");
  hosts.fill("Tags", "production, web");
  hosts.pressInEditor("Show more options");
  hosts.choose("Connect through", "Bastion  ·  bastion.example.com");
  hosts.choose("Proxy", "SOCKS5 proxy");
  hosts.fill("Proxy address", "proxy.example.com");
  hosts.fill("Proxy port", "1080");
  hosts.fill("Proxy username", "proxy-user");
  hosts.fill("Proxy password", "proxy secret");
  hosts.tick("Forward the SSH agent");
  hosts.fill("Keepalive interval", "60");
  hosts.fill("Environment variables", "LANG=C.UTF-8\nAPP_ENV=production");
  hosts.fill("Start in folder", "/var/www");
  hosts.fill("Run on connect", "tmux attach");
  hosts.fill("Notes", "Behind the bastion.");
  hosts.save();

  // Mosh with a typed key, its passphrase and certificate, and mosh-server's path.
  hosts.openNew();
  hosts.fill("Name", "Roaming");
  hosts.pressInEditor("Mosh");
  EXPECT_TRUE(hosts.editorShows("Signs in over SSH, then keeps the session alive across network "
                                "changes. Needs Mosh on this device and on the host."));
  hosts.fill("Hostname", "roam.example.com");
  hosts.fill("Username", "deploy");
  hosts.choose("Sign in with", "A key for this host");
  hosts.paste("Private key", key.privateKey);
  hosts.fill("Key passphrase", "key words");
  hosts.paste("Certificate", certificate);
  hosts.pressInEditor("Show more options");
  hosts.fill("Path to mosh-server", "/opt/mosh/bin/mosh-server");
  hosts.save();

  // Telnet: the port follows the protocol.
  hosts.openNew();
  hosts.fill("Name", "Lab switch");
  hosts.pressInEditor("Telnet");
  EXPECT_EQ(hosts.text("Port"), "23");
  hosts.fill("Hostname", "10.0.0.2");
  hosts.fill("Tags", "lab");
  hosts.pressInEditor("Show more options");
  hosts.fill("Notes", "Rack 4.");
  hosts.save();

  // Serial: the device and its line settings.
  hosts.openNew();
  hosts.fill("Name", "Console");
  hosts.pressInEditor("Serial");
  // The ports this machine has are offered; without any the field says so.
  PlatformRegistry platform;
  testing::registerPlugin(platform, kVeskSerialPluginName,
                          vesk_serial_plugin_register_with_registrar);
  const std::vector<SerialPortListing> detected = listSerialPorts(platform.serialPorts());
  EXPECT_EQ(hosts.select("Detected ports") != nullptr, !detected.empty());
  EXPECT_EQ(hosts.editorShows("No ports were detected. Type the device path, or plug the "
                              "adapter in and reopen this form."),
            detected.empty());
  hosts.fill("Port", "/dev/ttyUSB0");
  hosts.choose("Baud rate", "9600");
  hosts.choose("Data bits", "7");
  hosts.choose("Parity", "Even");
  hosts.choose("Stop bits", "2");
  hosts.choose("Flow control", "Hardware (RTS/CTS)");
  hosts.save();

  // What the vault holds.
  ASSERT_EQ(hosts.hosts().size(), 5u);
  const HostPayload& bastion = *hosts.host("Bastion");
  EXPECT_EQ(bastion.credentialSource, CredentialSource::vault);
  EXPECT_TRUE(bastion.inlinePassword.empty());
  ASSERT_TRUE(bastion.credentialId);
  const VaultItem* saved = hosts.app().state().byId(*bastion.credentialId);
  ASSERT_NE(saved, nullptr);
  const auto& credential = std::get<CredentialPayload>(saved->payload);
  EXPECT_EQ(credential.name, "Ops password");
  EXPECT_EQ(credential.username, "ops");
  EXPECT_EQ(credential.password.view(), "hunter2 hunter2");

  const HostPayload& web = *hosts.host("Web one");
  EXPECT_EQ(web.port, 2222);
  EXPECT_EQ(web.authMethod, SshAuthMethod::password);
  EXPECT_EQ(web.credentialId, bastion.credentialId);
  EXPECT_EQ(web.tags, (std::vector<std::string>{"production", "web"}));
  EXPECT_EQ(web.jumpHostId, hosts.idOf("Bastion"));
  EXPECT_EQ(web.proxy.kind, HostProxyKind::socks5);
  EXPECT_EQ(web.proxy.host, "proxy.example.com");
  EXPECT_EQ(web.proxy.port, 1080);
  EXPECT_EQ(web.proxy.username, "proxy-user");
  EXPECT_EQ(web.proxy.password.view(), "proxy secret");
  EXPECT_TRUE(web.forwardAgent);
  EXPECT_EQ(web.keepAliveSeconds, 60);
  EXPECT_EQ(web.environment, (std::vector<std::pair<std::string, std::string>>{
                                 {"LANG", "C.UTF-8"}, {"APP_ENV", "production"}}));
  EXPECT_EQ(web.initialPath, "/var/www");
  EXPECT_EQ(web.startupCommand, "tmux attach");
  EXPECT_EQ(web.notes, "Behind the bastion.");

  const HostPayload& roaming = *hosts.host("Roaming");
  EXPECT_EQ(roaming.protocol, HostProtocol::mosh);
  EXPECT_EQ(roaming.authMethod, SshAuthMethod::publicKey);
  EXPECT_EQ(roaming.credentialSource, CredentialSource::inlined);
  EXPECT_EQ(std::string(roaming.inlinePrivateKey.view()), trimmed(key.privateKey));
  EXPECT_EQ(roaming.inlinePassphrase.view(), "key words");
  EXPECT_EQ(roaming.inlineCertificate, trimmed(certificate));
  EXPECT_EQ(roaming.moshServer, "/opt/mosh/bin/mosh-server");

  const HostPayload& lab = *hosts.host("Lab switch");
  EXPECT_EQ(lab.protocol, HostProtocol::telnet);
  EXPECT_EQ(lab.port, 23);
  EXPECT_EQ(lab.notes, "Rack 4.");

  const HostPayload& console = *hosts.host("Console");
  EXPECT_EQ(console.protocol, HostProtocol::serial);
  EXPECT_EQ(console.serial, (SerialSettings{.device = "/dev/ttyUSB0",
                                            .baudRate = 9600,
                                            .dataBits = 7,
                                            .parity = "even",
                                            .stopBits = 2,
                                            .flowControl = "hardware"}));

  // Reopened, each shows every value as saved.
  using Shown = std::vector<std::pair<const char*, std::string>>;
  auto reopened = [&](const std::string& name, const Shown& fields, const Shown& selects,
                      const std::vector<const char*>& ticked = {}) {
    hosts.openEdit(name);
    if (hosts.button("Show more options")) hosts.pressInEditor("Show more options");
    EXPECT_EQ(hosts.text("Name"), name);
    for (const auto& [label, text] : fields) EXPECT_EQ(hosts.text(label), text) << label;
    for (const auto& [label, text] : selects) EXPECT_EQ(hosts.shown(label), text) << label;
    for (const char* label : ticked) {
      EXPECT_TRUE(testing::hasAccessibleState(
          testing::findWidget(hosts.editor(),
                              [&](GtkWidget* widget) {
                                const char* accessible =
                                    atk_object_get_name(gtk_widget_get_accessible(widget));
                                return GTK_IS_BIN(widget) && g_strcmp0(accessible, label) == 0;
                              }),
          ATK_STATE_CHECKED))
          << label;
    }
    hosts.pressInEditor("Cancel");
  };
  reopened(
      "Bastion", {{"Hostname", "bastion.example.com"}, {"Port", "22"}, {"Username", "ops"}},
      {{"Sign in with", "A credential from the vault"}, {"Credential", "Ops password  ·  ops"}});
  reopened("Web one",
           {{"Hostname", "web1.example.com"},
            {"Port", "2222"},
            {"Username", "deploy"},
            {"Tags", "production, web"},
            {"Proxy address", "proxy.example.com"},
            {"Proxy port", "1080"},
            {"Proxy username", "proxy-user"},
            {"Proxy password", "proxy secret"},
            {"Keepalive interval", "60"},
            {"Environment variables", "LANG=C.UTF-8\nAPP_ENV=production"},
            {"Start in folder", "/var/www"},
            {"Run on connect", "tmux attach"},
            {"Notes", "Behind the bastion."}},
           {{"Sign in with", "A credential from the vault"},
            {"Credential", "Ops password  ·  ops"},
            {"Connect through", "Bastion  ·  bastion.example.com"},
            {"Proxy", "SOCKS5 proxy"}},
           {"Forward the SSH agent"});
  reopened("Roaming",
           {{"Hostname", "roam.example.com"},
            {"Username", "deploy"},
            {"Private key", trimmed(key.privateKey)},
            {"Key passphrase", "key words"},
            {"Certificate", trimmed(certificate)},
            {"Path to mosh-server", "/opt/mosh/bin/mosh-server"}},
           {{"Sign in with", "A key for this host"}});
  reopened("Lab switch",
           {{"Hostname", "10.0.0.2"}, {"Port", "23"}, {"Tags", "lab"}, {"Notes", "Rack 4."}}, {});
  reopened("Console", {{"Port", "/dev/ttyUSB0"}},
           {{"Baud rate", "9600"},
            {"Data bits", "7"},
            {"Parity", "Even"},
            {"Stop bits", "2"},
            {"Flow control", "Hardware (RTS/CTS)"}});

  // A second device sees the same hosts.
  ASSERT_TRUE(hosts.app().waitFor([&] { return hosts.app().state().pendingCount() == 0; }));
  const std::map<std::string, HostPayload> synced = hostsOnASecondDevice(server);
  ASSERT_EQ(synced.size(), 5u);
  for (const VaultItem& item : hosts.hosts()) {
    EXPECT_EQ(synced.at(item.name()), std::get<HostPayload>(item.payload)) << item.name();
  }
}

TEST(HostEditorUiTest, EachBadFieldIsNamedAndNothingIsSaved) {
  testing::SyncServer server;
  testing::makeAccount(server);
  HostsApp hosts(server);
  auto refused = [&](std::initializer_list<const char*> messages) {
    hosts.pressInEditor("Add host");
    for (const char* message : messages) {
      EXPECT_TRUE(hosts.app().waitFor([&] { return hosts.editorShows(message); })) << message;
    }
    EXPECT_NE(hosts.editor(), nullptr);
    EXPECT_TRUE(hosts.hosts().empty());
  };

  hosts.openNew();
  refused({"Give this host a name.", "Enter a hostname or an IP address.",
           "Enter the user to sign in as.", "Enter the password for this host."});
  hosts.fill("Name", "db");
  hosts.fill("Hostname", "db.example.com");
  hosts.fill("Username", "root");
  hosts.fill("Port", "70000");
  hosts.fill("Password", "hunter2");
  refused({"Enter a port between 1 and 65535."});
  hosts.fill("Port", "22");
  hosts.fill("Hostname", "  ");
  refused({"Enter a hostname or an IP address."});
  hosts.fill("Hostname", "db.example.com");

  hosts.choose("Sign in with", "A credential from the vault");
  EXPECT_EQ(hosts.shown("Credential"), "No credentials in the vault yet");
  refused({"Choose a credential, or enter a password instead."});
  hosts.choose("Sign in with", "A key from the vault");
  refused({"Choose a key, or paste one instead."});
  hosts.choose("Sign in with", "A key for this host");
  refused({"Paste the private key, including its BEGIN and END lines."});
  hosts.paste("Private key", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBfK ada@desk");
  refused({"This does not look like a private key. Paste the whole file."});
  hosts.paste("Private key", "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n"
                             "-----END OPENSSH PRIVATE KEY-----\n");
  hosts.paste("Certificate", "ssh-ed25519-cert-v01@openssh.com");
  // The certificate reader's own sentence.
  std::string unreadable;
  try {
    parseCertificate("ssh-ed25519-cert-v01@openssh.com");
  } catch (const std::exception& failure) {
    unreadable = failure.what();
  }
  ASSERT_FALSE(unreadable.empty());
  refused({unreadable.c_str()});
  hosts.choose("Sign in with", "A password for this host");
  hosts.fill("Password", "hunter2");

  // Faults in the further options show them.
  hosts.pressInEditor("Show more options");
  hosts.fill("Keepalive interval", "3601");
  hosts.fill("Environment variables", "LANG=C\n\n# comment\n9X=1");
  hosts.choose("Proxy", "HTTP proxy (CONNECT)");
  hosts.pressInEditor("Hide more options");
  refused({"Enter a number of seconds from 0 to 3600. 0 turns keepalive off.",
           "Write one variable per line as NAME=value. Line 4 has no valid name.",
           "Enter the proxy address and a port between 1 and 65535."});
  EXPECT_NE(hosts.button("Hide more options"), nullptr);

  // A serial host needs its device, and nothing of the SSH fields.
  hosts.pressInEditor("Serial");
  refused({"Choose or type the serial port, such as /dev/ttyUSB0."});
  hosts.pressInEditor("Cancel");
  EXPECT_TRUE(hosts.hosts().empty());
}

TEST(HostEditorUiTest, AHostIsNeverItsOwnJumpHostNorIsAMoshHostOffered) {
  testing::SyncServer server;
  testing::makeAccount(server);
  HostsApp hosts(server);
  for (const HostPayload& host :
       {HostPayload{.name = "Bastion", .hostname = "bastion.example.com", .username = "ops"},
        HostPayload{.name = "Roaming",
        .hostname = "roam.example.com",
        .username = "me",
        .protocol = HostProtocol::mosh},
        HostPayload{.name = "Web",
        .hostname = "web.example.com",
        .username = "me",
        .credentialSource = CredentialSource::inlined,
        .inlinePassword = SecretText("hunter2")}}) {
    runUntilDone(hosts.vault().saveItem(host));
  }
  // One that names itself as its jump host (another app wrote it so) shows a direct connection.
  const std::string self = *hosts.idOf("Web");
  HostPayload web = *hosts.host("Web");
  web.jumpHostId = self;
  runUntilDone(hosts.vault().saveItem(web, self));
  ASSERT_EQ(hosts.host("Web")->jumpHostId, self);
  testing::settle();

  hosts.openEdit("Web");
  EXPECT_EQ(hosts.shown("Connect through"), "Connect directly");
  EXPECT_EQ(hosts.options("Connect through"),
            (std::vector<std::string>{"Connect directly", "Bastion  ·  bastion.example.com"}));
  hosts.save("Save changes");
  EXPECT_EQ(hosts.host("Web")->jumpHostId, std::nullopt);
}

TEST(HostEditorUiTest, SearchNarrowsAndADeleteReachesTheSecondDevice) {
  testing::SyncServer server;
  testing::makeAccount(server);
  HostsApp hosts(server);
  for (const HostPayload& host :
       {HostPayload{.name = "Alpha", .hostname = "a.example.com", .username = "root"},
        HostPayload{.name = "Beta", .hostname = "db.internal", .username = "postgres"},
        HostPayload{.name = "Gamma",
        .hostname = "g.example.com",
        .username = "deploy",
        .tags = {"production"}}}) {
    runUntilDone(hosts.vault().saveItem(host));
  }
  auto listed = [&](const char* name) { return hosts.app().shows(name); };
  struct Case {
    const char* typed;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
  };
  const Case cases[] = {{"alp", {"Alpha"}, {"Beta", "Gamma"}},
                        {"internal", {"Beta"}, {"Alpha", "Gamma"}},
                        {"postgres", {"Beta"}, {"Alpha", "Gamma"}},
                        {"PROD", {"Gamma"}, {"Alpha", "Beta"}},
                        {"", {"Alpha", "Beta", "Gamma"}, {}}};
  for (const Case& test : cases) {
    hosts.fill("Search hosts", test.typed);
    for (const char* name : test.shown) EXPECT_TRUE(listed(name)) << test.typed << ": " << name;
    for (const char* name : test.hidden) EXPECT_FALSE(listed(name)) << test.typed << ": " << name;
  }

  auto askToDelete = [&] {
    hosts.app().press("More actions for Beta");
    ASSERT_TRUE(
        hosts.app().waitFor([&] { return testing::findMenuItem("Delete host") != nullptr; }));
    testing::click(testing::findMenuItem("Delete host"));
    ASSERT_TRUE(hosts.app().waitFor([&] { return hosts.app().shows("Delete Beta?"); }));
  };
  askToDelete();
  hosts.app().press("Cancel");
  hosts.app().waitFor([&] { return !hosts.app().shows("Delete Beta?"); });
  EXPECT_EQ(hosts.hosts().size(), 3u);
  askToDelete();
  hosts.app().press("Delete host");
  ASSERT_TRUE(hosts.app().waitFor([&] { return hosts.hosts().size() == 2; }));
  EXPECT_FALSE(hosts.app().shows("Beta"));
  ASSERT_TRUE(hosts.app().waitFor([&] { return hosts.app().state().pendingCount() == 0; }));
  const std::map<std::string, HostPayload> synced = hostsOnASecondDevice(server);
  EXPECT_EQ(synced.size(), 2u);
  EXPECT_EQ(synced.count("Beta"), 0u);
}

TEST(HostEditorUiTest, SavedOfflineTheChangeWaitsAndSyncNowSaysWhy) {
  testing::SyncServer server;
  testing::makeAccount(server);
  HostsApp hosts(server);
  server.stop();
  hosts.openNew();
  hosts.fill("Name", "Made offline");
  hosts.pressInEditor("Telnet");
  hosts.fill("Hostname", "10.0.0.9");
  hosts.save();
  ASSERT_TRUE(hosts.app().waitFor(
      [&] { return hosts.app().shows("Offline") && hosts.app().shows("1 change waiting"); }));
  hosts.app().screenshot("hosts-saved-offline-light-wide");
  GtkWidget* line = testing::findWidget(hosts.app().window(), [](GtkWidget* widget) {
    return gtk_widget_get_mapped(widget) &&
           gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-sync-line");
  });
  ASSERT_NE(line, nullptr);
  testing::click(line);
  const char* notice =
      "Your change is saved on this device. Sync resumes on its own once the servers are back.";
  ASSERT_TRUE(hosts.app().waitFor([&] { return hosts.app().shows(notice); }));

  // The server back, a sync that succeeds ends the notice at once and sends the host.
  server.start();
  testing::click(line);
  ASSERT_TRUE(hosts.app().waitFor([&] { return hosts.app().shows("Synced"); }));
  EXPECT_FALSE(hosts.app().shows(notice));
  EXPECT_EQ(hostsOnASecondDevice(server).count("Made offline"), 1u);
}

TEST(HostEditorUiTest, ResizingAcrossTheBreakpointKeepsSearchAndScroll) {
  testing::SyncServer server;
  testing::makeAccount(server);
  HostsApp hosts(server);
  for (int i = 0; i < 60; ++i) {
    runUntilDone(hosts.vault().saveItem(HostPayload{
        .name = "web-" + std::to_string(i), .hostname = "web.example.com", .username = "deploy"}));
  }
  hosts.fill("Search hosts", "web");
  GtkWidget* list = testing::findWidget(hosts.app().window(), [](GtkWidget* widget) {
    return dynamic_cast<design::VirtualList*>(Glib::wrap(widget)) != nullptr;
  });
  ASSERT_NE(list, nullptr);
  GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(list));
  gtk_adjustment_set_value(scroll, 600);
  testing::settle();
  const double before = gtk_adjustment_get_value(scroll);
  ASSERT_GT(before, 0);

  for (const int width : {700, 1100}) {
    gtk_window_resize(GTK_WINDOW(hosts.app().window()), width, 820);
    ASSERT_TRUE(hosts.app().waitFor(
        [&] { return gtk_widget_get_allocated_width(hosts.app().window()) == width; }));
    EXPECT_EQ(hosts.text("Search hosts"), "web") << width;
    EXPECT_EQ(gtk_adjustment_get_value(scroll), before) << width;
    EXPECT_EQ(hosts.app().button("Lock") != nullptr, width > 840) << width; // the sidebar
  }
}

TEST(HostEditorUiTest, LooksInBothThemesWideAndCompact) {
  testing::SyncServer server;
  testing::makeAccount(server);
  for (const char* theme : {"light", "dark"}) {
    for (const int width : {1100, 600}) {
      HostsApp hosts(server, width, theme);
      const std::string suffix = std::string("-") + theme + (width > 840 ? "-wide" : "-compact");
      hosts.openNew();
      hosts.fill("Name", "Build server");
      for (const char* protocol : {"SSH", "Mosh", "Telnet", "Serial"}) {
        hosts.pressInEditor(protocol);
        hosts.app().screenshot(std::string("host-editor-") + protocol + suffix);
      }
      hosts.pressInEditor("SSH");
      hosts.pressInEditor("Show more options");
      hosts.choose("Proxy", "HTTP proxy (CONNECT)");
      hosts.fill("Proxy address", "proxy.example.com");
      hosts.app().screenshot("host-editor-more" + suffix);
      hosts.fill("Hostname", "");
      hosts.pressInEditor("Add host");
      hosts.app().screenshot("host-editor-errors" + suffix);
      hosts.pressInEditor("Cancel");
    }
  }
}

} // namespace
} // namespace vesk
