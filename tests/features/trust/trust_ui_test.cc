// Trust in the real app, against a real vesk-sync and sshd: host keys brought in from a
// known_hosts file that OpenSSH wrote (hashed, as Debian writes it), looked at and no longer
// trusted; a vault key installed on a host that then signs in with it; the SSH agent's keys.
#include "app/core/home_folder.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/trimmed.h"
#include "app/core/vault/vault_state.h"
#include "app/features/trust/install_key_sheet.h"
#include "tests/features/sessions/hosts_app.h"
#include "tests/support/looks.h"
#include "tests/support/run_loop.h"
#include "tests/support/ssh_agent.h"
#include "tests/support/sshd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::HostsApp;

// The client's folder, in the home the test runs with. The host's own one is under
// keyed.sshd().home().
std::string sshFolder() { return *homeFolder() + "/.ssh"; }

// A file that cannot be opened gives an empty text, so a missing authorized_keys shows up as a
// line count of 0 and not as an error of its own.
std::string fileText(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Runs a program and gathers its output until readLine() returns an empty line. With an output
// path the text is appended, so what the file already holds is kept.
void run(const std::vector<std::string>& argv, const std::string& output = "") {
  testing::ChildProcess program(argv, {.captureOutput = true, .silenceErrors = true});
  std::string text;
  for (std::string line = program.readLine(); !line.empty(); line = program.readLine()) {
    text += line + "\n";
  }
  if (!output.empty()) std::ofstream(output, std::ios::app) << text;
}

// Clears ~/.ssh before and after the test.
struct SshFolder {
  // Removes the whole folder with all it holds, not just known_hosts. A folder that does not exist
  // is no error for remove_all.
  SshFolder() { std::filesystem::remove_all(sshFolder()); }
  ~SshFolder() { std::filesystem::remove_all(sshFolder()); }
};

// Looks for a dialog by its accessible role and title, so a change to a sheet's title has to be
// made in these tests too.
bool sheetOpen(testing::RealApp& app, const std::string& title) {
  return testing::findNamed(app.window(), ATK_ROLE_DIALOG, title) != nullptr;
}

// A session to the saved host that either connects or stops at the host-key question.
bool asksAboutTheKey(HostsApp& app, const std::string& name) {
  const std::string id = app.connect(name);
  // Either outcome ends the wait, so a pinned host does not have to run into the timeout before
  // the answer is known. If neither comes, the failure is recorded and the session is still closed
  // below.
  EXPECT_TRUE(app.app().waitFor([&] {
    return app.app().button("Accept and pin") != nullptr ||
           app.phase(id) == SessionPhase::connected;
  }));
  // Read while the session is still open, because closing it ends the state being asked about.
  const bool asked = app.app().button("Accept and pin") != nullptr;
  testing::runUntilDone(app.sessions().close(id));
  testing::settle();
  return asked;
}

// A new host in the editor, signing in with the SSH agent: the agent's keys show under it.
void openAgentSummary(HostsApp& app) {
  // Starts from the page that has "Add host". A failed ASSERT leaves this helper but not the test
  // that called it, so callers check for the agent's keys themselves.
  app.app().press("Add host");
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("Add a host"); }));
  testing::click(testing::findNamed(app.app().window(), ATK_ROLE_COMBO_BOX, "Sign in with"));
  const std::string option = "The SSH agent on this device";
  // The menu opens some time after the click, so its item is waited for before it is pressed.
  ASSERT_TRUE(app.app().waitFor([&] { return testing::findMenuItem(option) != nullptr; }));
  testing::click(testing::findMenuItem(option));
}

// Counts lines equal to the whole of the given one, not lines that contain it. Two keys run
// together on one line therefore count 0 for both, and a last line without a line end still
// counts.
std::size_t linesHolding(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  std::istringstream lines(text);
  for (std::string each; std::getline(lines, each);) count += each == line;
  return count;
}

TEST(TrustUiTest, HashedKnownHostsArePinnedAndStopTrustingAsksAgain) {
  // Declared first and so destroyed last: ~/.ssh is cleared once the app and the servers below are
  // gone.
  SshFolder clean;
  testing::SyncServer server;
  testing::KeyedSshd keyed;
  HostsApp app(server);
  app.save(keyed.host("staging"));
  // What OpenSSH's client writes after a first connect, hashed as Debian's client does, and a
  // plain line for a host the vault does not have.
  std::filesystem::create_directories(sshFolder());
  const std::string knownHosts = sshFolder() + "/known_hosts";
  run({"ssh-keyscan", "-p", std::to_string(keyed.sshd().port()), "127.0.0.1"}, knownHosts);
  // Rewrites the file in place with hashed names. The host can then be recognized just by hashing
  // the vault's addresses and comparing.
  run({"ssh-keygen", "-H", "-f", knownHosts});
  // Added after the hashing, because ssh-keygen -H would hash this name too. The vault has no
  // other.example, so a hashed line for it would match nothing and the count below would be 1, not
  // 2.
  std::ofstream(knownHosts, std::ios::app)
      << "[other.example]:2200 " << keyed.key().publicKey << "\n";

  app.app().app()->navigation().set(ShellDestination::vault);
  testing::settle();
  EXPECT_TRUE(app.app().shows("No pinned host keys yet"));
  app.app().press("Import known_hosts");
  // One pin is the hashed sshd address, matched through the saved host "staging"; the other is the
  // plain line for other.example.
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("Pinned 2 hosts."); }));
  // This text names the row in the list, the detail sheet and the question before deleting, and is
  // used to find all three.
  const std::string name = "127.0.0.1:" + std::to_string(keyed.sshd().port());
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows(name); }));
  EXPECT_TRUE(app.app().shows("ssh-ed25519  ·  " + keyed.sshd().hostKeyFingerprint()));

  // Imported again: nothing new.
  app.app().press("Import known_hosts");
  // Both keys are pinned already and unchanged, so they count neither as new nor as different.
  ASSERT_TRUE(app.app().waitFor(
      [&] { return app.app().shows("Every host in that file is already pinned."); }));

  // The session connects without the question, which shows that the hashed line was pinned under
  // the address the app connects to.
  EXPECT_FALSE(asksAboutTheKey(app, "staging")) << "the imported key is trusted";

  // The detail sheet, then "Stop trusting" and its question.
  app.app().app()->navigation().set(ShellDestination::vault);
  testing::settle();
  app.app().press(name);
  ASSERT_TRUE(app.app().waitFor([&] { return sheetOpen(app.app(), name); }));
  EXPECT_TRUE(app.app().shows(keyed.sshd().hostKeyFingerprint()));
  app.app().press("Copy fingerprint");
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("Fingerprint copied"); }));
  app.app().press("Stop trusting");
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("Delete " + name + "?"); }));
  app.app().press("Delete");
  // Waited for before connecting again, so that the new session does not start while the pin is
  // still there.
  ASSERT_TRUE(app.app().waitFor([&] { return !app.app().shows(name); }));
  // The host and its key are the same as before, so the missing pin is what brings the question
  // back.
  EXPECT_TRUE(asksAboutTheKey(app, "staging")) << "no longer trusted";
}

TEST(TrustUiTest, AnInstalledKeyIsAddedOnceAndSignsIn) {
  testing::SyncServer server;
  testing::KeyedSshd keyed;
  HostsApp app(server);
  const std::string hostId = app.save(keyed.host("staging"));
  // The pin has to be there first: installing on a host whose key is not pinned is refused, as the
  // next test shows.
  app.save(keyed.pin());
  testing::TempDir keys;
  const testing::TestKey fresh = testing::makeKey(keys, "fresh", "ed25519");
  // The saved comment gets "'s laptop" added, which puts a single quote into the public key text.
  // The fingerprint is taken from the text without it; a fingerprint covers the key itself and not
  // its comment.
  const std::string keyId =
      app.save(SshKeyPayload{.name = "Fresh key",
                             .privateKey = SecretText(fresh.privateKey),
                             .publicKey = trimmed(fresh.publicKey) + "'s laptop",
                             .keyType = "ssh-ed25519",
                             .fingerprint = fingerprintOfPublicKey(fresh.publicKey).value()});
  SshService ssh(testing::realNow);
  // The file in the home of the user on the host, where the key is to be installed. The fixture's
  // sshd also has an authorized_keys in its own folder, which is what admits the fixture's key
  // until it is emptied at the end.
  const std::string authorized = keyed.sshd().home() + "/.ssh/authorized_keys";
  // A single quote in the comment is left out, so the line stays one word of the command.
  const std::string line = trimmed(fresh.publicKey) + "s laptop";

  const std::string option =
      "staging  ·  " + keyed.sshd().user() + "@127.0.0.1:" + std::to_string(keyed.sshd().port());
  // The host's ~/.ssh is open to others, and its authorized_keys already holds a line without a
  // line end: the line stays whole, and both get owner-only modes.
  const std::string folder = keyed.sshd().home() + "/.ssh";
  std::filesystem::create_directories(folder);
  // Written without a line end on purpose. If the new key were simply appended, both keys would
  // share one line and both counts in the loop would be 0.
  std::ofstream(authorized) << trimmed(keyed.key().publicKey);
  // Modes are set after the file is written. 0755 and 0644 let others read, so the 0700 and 0600
  // checked at the end must come from the install.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  std::filesystem::permissions(authorized, std::filesystem::perms(0644));
  // The order matters. The first pass adds the line and leaves the host's sign-in alone; the
  // second finds the line already there and just switches the key. The other way round, the host
  // would already use the key when the pass without it checks that it does not.
  for (const bool useKey : {false, true}) {
    TaskScope sheet;
    sheet.spawn(
        showInstallKeySheet(*app.app().app(), app.vault(), ssh, *app.app().state().byId(keyId)));
    ASSERT_TRUE(
        app.app().waitFor([&] { return sheetOpen(app.app(), "Install Fresh key on a host"); }));
    // Pressed before a host is chosen: the sheet stays open and asks for one, and the rest of the
    // pass goes on in the same sheet.
    app.app().press("Install key");
    EXPECT_TRUE(app.app().waitFor(
        [&] { return app.app().shows("Choose the host to install the key on."); }));
    GtkWidget* host = testing::findNamed(app.app().window(), ATK_ROLE_COMBO_BOX, "Host");
    ASSERT_NE(host, nullptr);
    testing::click(host);
    ASSERT_TRUE(app.app().waitFor([&] { return testing::findMenuItem(option) != nullptr; }));
    testing::click(testing::findMenuItem(option));
    // The box starts out ticked, so the pass that must not change the sign-in clicks it once and
    // the other leaves it as it is.
    if (!useKey) {
      testing::click(testing::findNamed(app.app().window(), ATK_ROLE_CHECK_BOX,
                                        "Sign in to this host with this key from now on"));
    }
    app.app().press("Install key");
    ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("Installed on staging"); }));
    EXPECT_TRUE(app.app().shows(
        useKey ? "The host now signs in with Fresh key."
               : "The key is in ~/.ssh/authorized_keys. The host still signs in the way it did "
                 "before."));
    EXPECT_EQ(linesHolding(fileText(authorized), line), 1u) << "added once, however often";
    // The line that was there before is still whole and has not been doubled.
    EXPECT_EQ(linesHolding(fileText(authorized), trimmed(keyed.key().publicKey)), 1u);
    // The saved host refers to the new key after the second pass and not after the first.
    EXPECT_EQ(app.host(hostId).keyId == keyId, useKey);
    app.app().press("Done");
    ASSERT_TRUE(
        app.app().waitFor([&] { return !sheetOpen(app.app(), "Install Fresh key on a host"); }));
  }
  using std::filesystem::perms;
  // The mask keeps the nine permission bits, so a set-group-ID or sticky bit on the folder does
  // not matter. What is left must be 0700.
  EXPECT_EQ(std::filesystem::status(keyed.sshd().home() + "/.ssh").permissions() & perms::all,
            perms::owner_all);
  EXPECT_EQ(std::filesystem::status(authorized).permissions() & perms::all,
            perms::owner_read | perms::owner_write);

  // The fixture's own key is taken away: the host signs in with the installed one.
  std::ofstream(keyed.sshd().folder().file("authorized_keys"), std::ios::trunc) << "";
  const std::string id = app.connect("staging");
  ASSERT_TRUE(app.reaches(id, SessionPhase::connected));
}

TEST(TrustUiTest, InstallingOnAHostWhoseKeyIsNotPinnedChangesNothing) {
  testing::SyncServer server;
  testing::KeyedSshd keyed;
  HostsApp app(server);
  // Unlike the test before, no pin is saved for this host, and that is what stops the install.
  app.save(keyed.host("staging"));
  // Name and public key are enough here, as the install is refused before anything is written to
  // the host.
  const std::string keyId =
      app.save(SshKeyPayload{.name = "Quoted",
                             .publicKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPZ/"
                                          "SGQsYpig5ZJnvPOn1JP40rSu/VgHMs71LyVvW/Wx it's"});
  SshService ssh(testing::realNow);
  TaskScope sheet;
  sheet.spawn(
      showInstallKeySheet(*app.app().app(), app.vault(), ssh, *app.app().state().byId(keyId)));
  ASSERT_TRUE(app.app().waitFor([&] { return sheetOpen(app.app(), "Install Quoted on a host"); }));
  testing::click(testing::findNamed(app.app().window(), ATK_ROLE_COMBO_BOX, "Host"));
  const std::string option =
      "staging  ·  " + keyed.sshd().user() + "@127.0.0.1:" + std::to_string(keyed.sshd().port());
  ASSERT_TRUE(app.app().waitFor([&] { return testing::findMenuItem(option) != nullptr; }));
  testing::click(testing::findMenuItem(option));
  app.app().press("Install key");
  ASSERT_TRUE(app.app().waitFor([&] {
    return app.app().shows(
        "Connect to this host once first, so its host key is checked and pinned.");
  }));
  EXPECT_TRUE(app.app().shows("The key was not installed"));
  // The host's home has no .ssh folder at all, so the refusal came before the install prepared the
  // folder or its modes.
  EXPECT_FALSE(std::filesystem::exists(keyed.sshd().home() + "/.ssh"));
}

TEST(TrustUiTest, TheAgentSummaryListsTheAgentsKeys) {
  testing::SshAgent agent;
  testing::TempDir keys;
  const testing::TestKey laptop = testing::makeKey(keys, "laptop", "ed25519");
  const testing::TestKey backup = testing::makeKey(keys, "backup", "rsa");
  // Both keys are in the agent before the app starts, so the summary can show them the first time
  // it is opened.
  agent.add(laptop);
  agent.add(backup);
  testing::SyncServer server;
  HostsApp app(server);
  openAgentSummary(app);
  for (const testing::TestKey* key : {&laptop, &backup}) {
    const std::string comment = key == &laptop ? "laptop" : "backup";
    // The list arrives later than the click, so the comment is waited for. The fingerprint is then
    // checked without waiting: it has to appear together with its comment.
    EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows(comment); })) << comment;
    EXPECT_TRUE(app.app().shows(fingerprintOfPublicKey(key->publicKey).value()));
  }
}

using testing::Look;

// Runs once for each look, a window width with a theme, and takes pictures of the trust screens in
// it.
class TrustSheetsUiTest : public ::testing::TestWithParam<Look> {};

TEST_P(TrustSheetsUiTest, KnownHostsTheirDetailTheInstallSheetAndTheAgent) {
  const Look look = GetParam();
  // Part of each picture's file name, so that the looks do not overwrite one another's pictures.
  const std::string suffix = std::string(look.theme) + "-" + look.name;
  testing::SshAgent agent;
  testing::TempDir keys;
  const testing::TestKey laptop = testing::makeKey(keys, "laptop", "ed25519");
  agent.add(laptop);
  testing::SyncServer server;
  HostsApp app(server, look.width, look.theme);
  app.save(HostPayload{.name = "web", .hostname = "web.example", .username = "deploy"});
  // One pin on port 22 and one on another port, so the list has a row without a port and one
  // reading "db.example:2222". The fingerprint is borrowed from the laptop key to have a
  // well-formed one; no session is opened to these hosts.
  for (const auto& [host, port] : {std::pair("web.example", 22), std::pair("db.example", 2222)}) {
    app.save(KnownHostPayload{.hostname = host,
                              .port = port,
                              .keyType = "ssh-ed25519",
                              .fingerprint = fingerprintOfPublicKey(laptop.publicKey).value(),
                              .firstSeenAt = testing::realNow()});
  }
  app.app().app()->navigation().set(ShellDestination::vault);
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("db.example:2222"); }));
  // Lets the window come to rest, since a text can be found before drawing and animation are done.
  // The same is done ahead of the other pictures.
  testing::settle();
  app.app().screenshot("known-hosts-" + suffix);
  app.app().press("db.example:2222");
  ASSERT_TRUE(app.app().waitFor([&] { return sheetOpen(app.app(), "db.example:2222"); }));
  testing::settle();
  app.app().screenshot("known-host-detail-" + suffix);
  // Escape has to close the detail sheet, and the wait makes sure the next sheet is not opened on
  // top of it.
  testing::pressKey(app.app().window(), GDK_KEY_Escape);
  ASSERT_TRUE(app.app().waitFor([&] { return !sheetOpen(app.app(), "db.example:2222"); }));

  const std::string keyId =
      app.save(SshKeyPayload{.name = "Laptop", .publicKey = laptop.publicKey});
  SshService ssh(testing::realNow);
  TaskScope sheet;
  sheet.spawn(
      showInstallKeySheet(*app.app().app(), app.vault(), ssh, *app.app().state().byId(keyId)));
  ASSERT_TRUE(app.app().waitFor([&] { return sheetOpen(app.app(), "Install Laptop on a host"); }));
  // No host is chosen, so the picture shows the sheet together with its message.
  app.app().press("Install key");
  ASSERT_TRUE(
      app.app().waitFor([&] { return app.app().shows("Choose the host to install the key on."); }));
  testing::settle();
  app.app().screenshot("install-key-" + suffix);
  app.app().press("Cancel");
  ASSERT_TRUE(app.app().waitFor([&] { return !sheetOpen(app.app(), "Install Laptop on a host"); }));

  // openAgentSummary needs the "Add host" button, and the window is still on the vault page.
  app.app().app()->navigation().set(ShellDestination::hosts);
  testing::settle();
  openAgentSummary(app);
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("laptop"); }));
  testing::settle();
  app.app().screenshot("agent-summary-" + suffix);
}

INSTANTIATE_TEST_SUITE_P(Looks, TrustSheetsUiTest, testing::everyLook(), testing::lookName);

} // namespace
} // namespace vesk
