// OpenSSH configurations brought into the real app and written out of it, against a real
// vesk-sync and sshd: the import sheet's choices, key files matched to vault keys or read into
// new ones, a jump host that connects, and an export OpenSSH reads.
#include "app/core/home_folder.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/trimmed.h"
#include "app/core/vault/vault_state.h"
#include "tests/features/sessions/hosts_app.h"
#include "tests/support/looks.h"
#include "tests/support/run_loop.h"
#include "tests/support/sshd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vesk {
namespace {

using testing::HostsApp;

// Dereferenced without a check, so the tests need a home folder that can be found.
std::string sshFolder() { return *homeFolder() + "/.ssh"; }

void writeFile(const std::string& path, const std::string& text) {
  // Opening a stream does not create folders, and ~/.ssh is missing at the start of each test.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the permissions change.
  std::ofstream(path, std::ios::binary) << text;
  // Leaves reading and writing to the owner alone, as OpenSSH expects of private key files.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
}

std::string fileText(const std::string& path) {
  std::ostringstream text;
  // A file that cannot be opened gives an empty string, which then fails the text checks of the
  // caller.
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Clears ~/.ssh when the test ends, for the tests after it.
struct SshFolder {
  // Also cleared at the start, so files left by an earlier run cannot change the result. The whole
  // folder goes, whatever it holds.
  SshFolder() { std::filesystem::remove_all(sshFolder()); }
  ~SshFolder() { std::filesystem::remove_all(sshFolder()); }
};

void openMoreMenuItem(testing::RealApp& app, const std::string& item) {
  app.press("Import, export, and more");
  // The menu opens after the click has been handled, so its entry is waited for.
  ASSERT_TRUE(app.waitFor([&] { return testing::findMenuItem(item) != nullptr; }));
  testing::click(testing::findMenuItem(item));
}

std::optional<VaultItem> itemNamed(const VaultState& state, const std::string& name) {
  for (const VaultItem& item : state.live()) {
    // The first live item of that name wins. It is returned as a copy, so it stays usable when the
    // vault state changes later.
    if (item.name() == name) return item;
  }
  return std::nullopt;
}

// Ticks or clears the check box named name.
void tick(testing::RealApp& app, const std::string& name) {
  // A click flips the box, so the caller has to know its state beforehand.
  GtkWidget* box = testing::findNamed(app.window(), ATK_ROLE_CHECK_BOX, name);
  ASSERT_NE(box, nullptr) << name;
  testing::click(box);
}

// Whether a sheet with that title is open.
bool sheetOpen(testing::RealApp& app, const std::string& title) {
  return testing::findNamed(app.window(), ATK_ROLE_DIALOG, title) != nullptr;
}

// The configuration of the import test: two hosts on the fixture sshd (one the jump host of
// the other) with a key the vault has, one with a new key file, one already in the vault and
// one with what Vesk does not take over.
std::string fiveHosts(const testing::Sshd& sshd) {
  // Shared by bastion and inner, which are therefore the same server: the jump goes through it and
  // back to it.
  const std::string target = "  HostName 127.0.0.1\n  Port " + std::to_string(sshd.port()) +
                             "\n  User " + sshd.user() + "\n  IdentityFile ~/.ssh/id_vesk\n";
  // The web entry lists a public key file first, which must be passed over for id_new. OLD.example
  // differs from the saved host only in case. The legacy entry combines a ProxyCommand with a
  // chain of two jumps that no entry defines.
  return "Host bastion\n" + target + "Host inner\n" + target + "  ProxyJump bastion\n" +
         "Host web\n  HostName web.example\n  IdentityFile ~/.ssh/id_vesk.pub\n"
         "  IdentityFile ~/.ssh/id_new\n  ServerAliveInterval 0\n" +
         "Host old\n  HostName OLD.example\n" +
         "Host legacy\n  HostName legacy.example\n  ProxyCommand nc %h %p\n"
         "  ProxyJump far1,far2\n";
}

TEST(SshConfigUiTest, FiveHostsAreImportedAsChosenAndTheJumpHostConnects) {
  // Declared first so that it is destroyed last, after the app that reads the folder is gone.
  SshFolder clean;
  testing::SyncServer server;
  testing::KeyedSshd keyed;
  HostsApp app(server);
  testing::TempDir keys;
  const testing::TestKey fresh = testing::makeKey(keys, "fresh", "ed25519");
  writeFile(sshFolder() + "/id_vesk", keyed.key().privateKey);
  writeFile(sshFolder() + "/id_vesk.pub", keyed.key().publicKey);
  writeFile(sshFolder() + "/id_new", fresh.privateKey);
  writeFile(sshFolder() + "/id_new.pub", fresh.publicKey);
  writeFile(sshFolder() + "/config", fiveHosts(keyed.sshd()));
  // The same key as ~/.ssh/id_vesk under another name, so the import can only match it by the key
  // itself.
  const std::string laptopKey =
      app.save(SshKeyPayload{.name = "Laptop key",
                             .privateKey = SecretText(keyed.key().privateKey),
                             .publicKey = keyed.key().publicKey,
                             .fingerprint = fingerprintOfPublicKey(keyed.key().publicKey).value()});
  // The old entry names no user, so the local user name is what makes this saved host the same
  // one.
  app.save(HostPayload{.name = "Old one", .hostname = "old.example", .username = localUserName()});
  // With the server's key pinned, the connection at the end can go through without a question
  // about it.
  app.save(keyed.pin());

  openMoreMenuItem(app.app(), "Import from SSH config");
  ASSERT_TRUE(app.app().waitFor([&] { return sheetOpen(app.app(), "Import from SSH config"); }));
  EXPECT_TRUE(app.app().shows("From " + sshFolder() + "/config"));
  // The host that is already in the vault starts unticked. The legacy entry starts ticked despite
  // its warnings, as the next click shows by lowering the count to 3.
  EXPECT_TRUE(app.app().shows("4 of 5 selected"));
  const std::string user = keyed.sshd().user();
  const std::string port = std::to_string(keyed.sshd().port());
  // One row for each kind of remark: the jump host and key that were found, a host already saved,
  // and the options that are dropped or changed.
  for (const std::string& description : {
           user + "@127.0.0.1:" + port + "  ·  via bastion  ·  id_vesk",
           localUserName() + "@OLD.example  ·  already in the vault",
           localUserName() +
               "@legacy.example  ·  via far1  ·  ProxyCommand is not supported. Add a "
               "jump host or a proxy in Vesk instead.  ·  Only the first jump in "
               "\"far1,far2\" is kept.  ·  Jump host \"far1\" is not in this file, "
               "so it connects directly.",
       }) {
    EXPECT_TRUE(app.app().shows(description)) << description;
  }
  tick(app.app(), "legacy");
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("3 of 5 selected"); }));
  app.app().press("Select all");
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("5 of 5 selected"); }));
  app.app().press("Select none");
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("0 of 5 selected"); }));
  // Everything is unticked at this point, so one click on each ticks exactly these three, and the
  // button's text has to follow with "Import 3 hosts".
  for (const char* alias : {"bastion", "inner", "web"}) tick(app.app(), alias);
  app.app().press("Import 3 hosts");
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("Imported 3 hosts and 2 keys."); }));

  const VaultState& state = app.app().state();
  // The three imported hosts and "Old one", which was saved before.
  EXPECT_EQ(hostsOf(state).size(), 4u);
  EXPECT_EQ(sshKeysOf(state).size(), 2u) << "the vault's copy of id_vesk is used, not stored again";
  const std::optional<VaultItem> newKey = itemNamed(state, "id_new");
  ASSERT_TRUE(newKey);
  const auto& stored = std::get<SshKeyPayload>(newKey->payload);
  // The key is stored without the white space around it, so the file's text is trimmed before the
  // comparison.
  EXPECT_EQ(stored.privateKey.view(), trimmed(fresh.privateKey));
  EXPECT_EQ(stored.fingerprint, fingerprintOfPublicKey(fresh.publicKey).value());
  EXPECT_EQ(stored.keyType, "ssh-ed25519");
  EXPECT_EQ(stored.notes, "Imported from " + sshFolder() + "/id_new");
  const std::optional<VaultItem> bastion = itemNamed(state, "bastion");
  const std::optional<VaultItem> inner = itemNamed(state, "inner");
  const std::optional<VaultItem> web = itemNamed(state, "web");
  ASSERT_TRUE(bastion && inner && web);
  const auto& innerHost = std::get<HostPayload>(inner->payload);
  // The alias after ProxyJump has become the id of the imported bastion, since hosts in the vault
  // refer to each other by id.
  EXPECT_EQ(innerHost.jumpHostId, bastion->id);
  // Points to the key saved before the import, although the configuration only names a file.
  EXPECT_EQ(innerHost.keyId, laptopKey);
  EXPECT_EQ(innerHost.authMethod, SshAuthMethod::publicKey);
  EXPECT_EQ(innerHost.credentialSource, CredentialSource::vault);
  // The inner entry sets no ServerAliveInterval and gets 30. The explicit 0 of the web entry has
  // to stay 0, as checked below.
  EXPECT_EQ(innerHost.keepAliveSeconds, 30);
  EXPECT_EQ(innerHost.notes, "Imported from " + sshFolder() + "/config");
  const auto& webHost = std::get<HostPayload>(web->payload);
  EXPECT_EQ(webHost.keyId, newKey->id) << "a public key file is not a key to import";
  EXPECT_EQ(webHost.username, localUserName());
  EXPECT_EQ(webHost.keepAliveSeconds, 0);

  const std::string id = app.connect("inner");
  ASSERT_TRUE(app.reaches(id, SessionPhase::connected));
  // The shell works out the sum, so "through-the-jump-42" can only come from its output and not
  // from the echo of the typed command. The line break before it in the check asks for the start
  // of a line.
  app.typeInto(id, "echo through-the-jump-$((40+2))");
  EXPECT_TRUE(app.shows(id, "\nthrough-the-jump-42"));
}

TEST(SshConfigUiTest, WithoutAConfigurationAFileIsChosenAndTheExportIsReadByOpenSsh) {
  SshFolder clean;
  testing::SyncServer server;
  HostsApp app(server);
  // No ~/.ssh/config: the person chooses a file, or cancels and nothing opens.
  openMoreMenuItem(app.app(), "Import from SSH config");
  // With no configuration to read, the menu entry leads to a file chooser instead of the sheet.
  GtkWindow* dialog = testing::shownFileChooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(testing::findButtonNamed(GTK_WIDGET(dialog), "Import"), nullptr);
  gtk_button_clicked(GTK_BUTTON(testing::findButtonNamed(GTK_WIDGET(dialog), "Cancel")));
  testing::settle();
  EXPECT_FALSE(sheetOpen(app.app(), "Import from SSH config"));

  // The vault holds no hosts yet, so the export ends with a message.
  openMoreMenuItem(app.app(), "Export to SSH config");
  EXPECT_TRUE(
      app.app().waitFor([&] { return app.app().shows("There are no SSH hosts to export."); }));

  const std::string web = app.save(HostPayload{.name = "web",
                                               .hostname = "web.example",
                                               .port = 2222,
                                               .username = "deploy",
                                               .keepAliveSeconds = 15,
                                               .forwardAgent = true});
  // The name differs from "web" only in case and is exported as "Web-2", so that each host keeps
  // an alias of its own.
  HostPayload second{.name = "Web",
                     .hostname = "10.0.0.5",
                     .username = "ops",
                     .startupCommand = "tmux new -A -s main"};
  second.jumpHostId = web;
  second.environment = {{"GREETING", "hello world"}};
  app.save(second);
  // Two spaces in the name become a single hyphen, giving "db-main". In the next host the
  // apostrophe, the space, the space with its bracket and the closing bracket each become one:
  // "Bob-s-box-old-".
  app.save(
      HostPayload{.name = "db  main", .hostname = "db.example", .protocol = HostProtocol::mosh});
  app.save(HostPayload{.name = "Bob's box (old)", .hostname = "bob.example"});
  app.save(
      HostPayload{.name = "router", .hostname = "192.0.2.1", .protocol = HostProtocol::telnet});
  testing::TempDir saved;
  openMoreMenuItem(app.app(), "Export to SSH config");
  dialog = testing::shownFileChooser();
  ASSERT_NE(dialog, nullptr);
  // GTK hands over a string that the caller has to free, and it can be null.
  char* suggested = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
  EXPECT_EQ(std::string(suggested ? suggested : ""), "vesk_config");
  g_free(suggested);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), saved.path().c_str());
  // The chooser changes folder in the background. Saving before it reports the new one could put
  // the file somewhere else.
  ASSERT_TRUE(app.app().waitFor([&] {
    char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    const bool there = folder && saved.path() == folder;
    g_free(folder);
    return there;
  }));
  gtk_button_clicked(GTK_BUTTON(testing::findButtonNamed(GTK_WIDGET(dialog), "Save")));
  // Five hosts are saved but four exported, because the Telnet one is left out.
  ASSERT_TRUE(app.app().waitFor([&] {
    return app.app().shows(
        "Exported 4 hosts. Add \"Include vesk_config\" to ~/.ssh/config to use them.");
  }));
  const std::string text = fileText(saved.file("vesk_config"));
  EXPECT_TRUE(text.find("Private keys stay in the Vesk vault and are not written here.") !=
              std::string::npos);
  EXPECT_EQ(text.find("router"), std::string::npos) << "Telnet is not exported";
  // The wanted options of each alias, separated by bars. They are written as ssh prints them, with
  // keywords in lower case.
  const std::map<std::string, std::string> expected{
      {"web", "hostname web.example|user deploy|port 2222|forwardagent yes|serveraliveinterval 15"},
      {"Web-2", "hostname 10.0.0.5|user ops|proxyjump web|setenv GREETING=hello world|"
                "remotecommand tmux new -A -s main"},
      {"db-main", "hostname db.example|port 22"},
      {"Bob-s-box-old-", "hostname bob.example"}};
  for (const auto& [alias, options] : expected) {
    // With -G, ssh prints the options it would use for the alias and does not connect. -F makes it
    // read the exported file in place of the user's own configuration. Defaults are printed too,
    // so "port 22" holds even if the file does not mention it.
    testing::ChildProcess ssh({"ssh", "-G", "-F", saved.file("vesk_config"), alias},
                              {.captureOutput = true, .silenceErrors = true});
    // Bars on both sides of every line make the search match whole options: "|port 22|" is not
    // found in "|port 2222|".
    std::string resolved = "|";
    // An empty line is taken as the end of the output.
    for (std::string line = ssh.readLine(); !line.empty(); line = ssh.readLine()) {
      resolved += line + "|";
    }
    std::istringstream wanted(options);
    for (std::string option; std::getline(wanted, option, '|');) {
      EXPECT_NE(resolved.find("|" + option + "|"), std::string::npos) << alias << ": " << option;
    }
  }
}

using testing::Look;

class SshConfigSheetUiTest : public ::testing::TestWithParam<Look> {};

TEST_P(SshConfigSheetUiTest, TheImportSheet) {
  const Look look = GetParam();
  SshFolder clean;
  testing::SyncServer server;
  testing::Sshd sshd;
  HostsApp app(server, look.width, look.theme);
  // The server only lends its port and user to the text and is not connected to. No key files are
  // written here, so the sheet is drawn without the ones the entries name.
  writeFile(sshFolder() + "/config", fiveHosts(sshd));
  // Makes the old entry one that is already in the vault, which gives the count of 4 out of 5
  // waited for below.
  app.save(HostPayload{.name = "Old one", .hostname = "old.example", .username = localUserName()});
  openMoreMenuItem(app.app(), "Import from SSH config");
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("4 of 5 selected"); }));
  testing::settle();
  app.app().screenshot(std::string("ssh-config-import-") + look.theme + "-" + look.name);
}

// Runs the test once for each look, and lookName supplies the name that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Looks, SshConfigSheetUiTest, testing::everyLook(), testing::lookName);

} // namespace
} // namespace vesk
