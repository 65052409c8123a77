// Sessions to saved hosts in the real app, against real servers: the host-key question and its
// pin (seen by a second device), the host's environment, start folder and startup command, a
// lost link and its reconnect, files sessions, a host deleted meanwhile, a jump host, a proxy,
// sign-in questions answered on their card, and a recorded SSH session.
#include "app/core/vault/vault_state.h"
#include "app/features/sessions/session_manager.h"
#include "app/models/host_os.h"
#include "tests/features/sessions/hosts_app.h"
#include "tests/features/sessions/session_testing.h"
#include "tests/support/proxies.h"
#include "tests/support/pty_pair.h"
#include "tests/support/real_app.h"
#include "tests/support/run_loop.h"
#include "tests/support/scripted_ssh_server.h"
#include "tests/support/sshd.h"
#include "tests/support/sync_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_input.h"
#include "tests/support/widget_search.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

using testing::HostsApp;

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The label whose text ends with ending, shown in the window.
GtkWidget* labelEndingWith(GtkWidget* window, const std::string& ending) {
  return testing::findWidget(window, [&](GtkWidget* widget) {
    return GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) &&
           std::string(gtk_label_get_text(GTK_LABEL(widget))).ends_with(ending);
  });
}

// How far down the window a widget is.
int topOf(GtkWidget* widget) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
  return y;
}

TEST(HostSessionsUiTest, AnSshSessionIsRecordedWhileRecordingIsOn) {
  testing::SyncServer server;
  testing::KeyedSshd keyed;
  HostsApp app(server);
  VeskApp& vesk = *app.app().app();
  testing::runUntilDone(vesk.recordings().deleteAll()); // those of earlier tests
  testing::runUntilDone(vesk.terminalPrefs().update(
      [](const TerminalPrefs& prefs) { return prefs.copyWith({.recordSessions = true}); }));
  // A local shell first, so that the list has an older recording.
  const std::string local = app.sessions().openLocal();
  ASSERT_TRUE(app.reaches(local, SessionPhase::connected));
  app.sessions().input(local, "echo in-the-shell\r");
  ASSERT_TRUE(app.shows(local, "\nin-the-shell"));
  const std::string localSubtitle = app.sessions().byId(local)->subtitle;
  testing::runUntilDone(app.sessions().close(local));
  std::vector<RecordingInfo> listed;
  ASSERT_TRUE(app.app().waitFor(
      [&] { return (listed = testing::runUntilDone(vesk.recordings().list())).size() == 1; }));
  const std::int64_t localStarted = listed[0].startedAt;
  // Start times are whole seconds: the SSH session starts in a later one.
  ASSERT_TRUE(app.app().waitFor([&] { return std::time(nullptr) > localStarted; }));

  app.save(keyed.host("staging"));
  const std::string id = app.connect("staging");
  // The host's key is trusted here once (a key pinned earlier in this process is not asked about).
  ASSERT_TRUE(app.app().waitFor([&] {
    return app.app().button("Accept and pin") != nullptr ||
           app.phase(id) == SessionPhase::connected;
  }));
  if (app.app().button("Accept and pin")) app.app().press("Accept and pin");
  ASSERT_TRUE(app.reaches(id, SessionPhase::connected));
  app.typeInto(id, "echo over-ssh-$((40+2))");
  ASSERT_TRUE(app.shows(id, "\nover-ssh-42"));
  const std::string subtitle = app.sessions().byId(id)->subtitle;
  testing::runUntilDone(app.sessions().close(id));

  ASSERT_TRUE(app.app().waitFor(
      [&] { return (listed = testing::runUntilDone(vesk.recordings().list())).size() == 2; }));
  EXPECT_EQ(listed[0].title, "staging");
  EXPECT_EQ(listed[0].subtitle, subtitle);
  std::string shown;
  for (const OutputEvent& event : testing::runUntilDone(vesk.recordings().events(listed[0]))) {
    shown += event.text;
  }
  EXPECT_NE(shown.find("over-ssh-42\r\n"), std::string::npos) << shown;

  // The sheet lists both, the SSH session (the newer) first, each with its session's subtitle.
  vesk.openRecordings();
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().shows("2 recordings"); }));
  GtkWidget* window = app.app().window();
  GtkWidget* ssh = labelEndingWith(window, "  ·  " + subtitle);
  GtkWidget* shell = labelEndingWith(window, "  ·  " + localSubtitle);
  ASSERT_NE(ssh, nullptr);
  ASSERT_NE(shell, nullptr);
  EXPECT_LT(topOf(ssh), topOf(shell));
  EXPECT_LT(topOf(testing::findVisibleLabel(window, "staging")),
            topOf(testing::findVisibleLabel(window, "Local shell")));
}

TEST(HostSessionsUiTest, AnSshHostIsTrustedOnceAndStartsWhereItShould) {
  testing::SyncServer server;
  testing::TempDir folder;
  testing::KeyedSshd keyed;
  testing::Sshd& sshd = keyed.sshd();
  HostsApp app(server);
  HostPayload staging = keyed.host("staging");
  // sshd accepts no variables here, so each is set by the line sent after the shell starts; a
  // name no shell takes is left out (else the line would stop before the startup command).
  staging.environment = {{"VESK_GREETING", "it's here"}, {"NOT-A-NAME", "skipped"}};
  staging.initialPath = " " + folder.path() + " ";
  staging.startupCommand = "touch started-here";
  const std::string hostId = app.save(staging);

  const std::string id = app.connect("staging");
  ASSERT_TRUE(app.app().waitFor([&] {
    return app.app().shows("First connection to 127.0.0.1:" + std::to_string(sshd.port()));
  }));
  app.app().press("Accept and pin");
  ASSERT_TRUE(app.reaches(id, SessionPhase::connected));
  EXPECT_TRUE(
      app.app().waitFor([&] { return std::filesystem::exists(folder.path() + "/started-here"); }));
  app.typeInto(id, "echo \"[$VESK_GREETING] [$(pwd)]\"");
  EXPECT_TRUE(app.shows(id, "[it's here] [" + folder.path() + "]"));
  const std::map<std::string, KnownHostPayload> pins = knownHostsOf(app.app().state());
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins.begin()->second.fingerprint, sshd.hostKeyFingerprint());
  EXPECT_TRUE(app.app().waitFor([&] { return app.host(hostId).lastConnectedAt.has_value(); }));
  // What the host runs is found over the session's connection, stored, and marks its tab.
  const HostOs here = HostOs::parse(fileText("/etc/os-release"));
  ASSERT_FALSE(here.id.empty());
  EXPECT_TRUE(app.app().waitFor([&] { return app.host(hostId).osId == here.id; }));
  EXPECT_EQ(app.host(hostId).osName, here.name);
  EXPECT_EQ(app.sessions().byId(id)->osId, here.id);
  testing::settle();
  EXPECT_TRUE(testing::findWidget(app.app().window(), [](GtkWidget* widget) {
                return gtk_widget_get_mapped(widget) &&
                       gtk_style_context_has_class(gtk_widget_get_style_context(widget),
                                                   "vesk-os-mark");
              }) != nullptr);

  // Another device of the account trusts the same key once it syncs.
  testing::TempDir otherFolder;
  VaultRepository other(VaultRepository::Environment{.dataDirectory = otherFolder.path(),
                                                     .defaultServerUrl = server.url(),
                                                     .now = testing::realNow,
                                                     .deviceName = "laptop"});
  testing::runUntilDone(other.bootstrap());
  testing::runUntilDone(app.vault().sendPendingChanges());
  testing::runUntilDone(
      other.signIn(testing::kAccountEmail, SecretText(testing::kAccountPassword)));
  ASSERT_TRUE(testing::runLoopUntil([&] { return other.knownHosts().value().size() == 1; }, 10s));
  EXPECT_EQ(other.knownHosts().value().begin()->second.fingerprint, sshd.hostKeyFingerprint());

  // A cut link leaves the last screen readable under its card; "Reconnect" connects again
  // without asking about the key it trusts now.
  for (const int pid : sshd.sessionProcesses()) ::kill(pid, SIGKILL);
  ASSERT_TRUE(app.reaches(id, SessionPhase::closed));
  EXPECT_TRUE(app.app().waitFor([&] { return app.app().shows("Connection to staging lost"); }));
  EXPECT_TRUE(app.shows(id, "[connection lost]"));
  app.app().screenshot("host-session-lost-light-wide");
  app.app().press("Reconnect");
  ASSERT_TRUE(app.reaches(id, SessionPhase::connected));
  app.typeInto(id, "echo again-$((40+2))");
  EXPECT_TRUE(app.shows(id, "again-42"));

  // A files session opens the host's SFTP client and starts no shell.
  const std::string files = app.sessions().openFiles(*app.app().state().byId(hostId));
  ASSERT_TRUE(app.reaches(files, SessionPhase::connected));
  EXPECT_NE(app.sessions().sftpFor(files), nullptr);
  EXPECT_EQ(app.sessions().byId(files)->terminal, nullptr);
  EXPECT_EQ(app.sessions().byId(files)->tabTitle(), "SFTP: staging");
  // Its tab keeps the folder: only the terminal's tab shows the system's mark.
  testing::settle();
  int marks = 0;
  testing::findWidget(app.app().window(), [&marks](GtkWidget* widget) {
    marks += gtk_widget_get_mapped(widget) &&
             gtk_style_context_has_class(gtk_widget_get_style_context(widget), "vesk-os-mark");
    return false;
  });
  EXPECT_EQ(marks, 1);

  // Once the host is deleted, a reconnect says so, and the session cannot be duplicated.
  testing::runUntilDone(app.vault().deleteItem(hostId));
  app.sessions().reconnect(id);
  ASSERT_TRUE(app.reaches(id, SessionPhase::failed));
  EXPECT_EQ(app.sessions().byId(id)->error, "That host is no longer in the vault.");
  EXPECT_EQ(app.sessions().duplicate(id), std::nullopt);
}

// Values that reached the vault another way than the editor (another device, an import) may hold
// control characters; typed into the host's shell they would act before any quoting could keep
// them values. None of these is sent, the terminal says why, and nothing runs.
TEST(HostSessionsUiTest, AStartLineWithControlCharactersIsNotSent) {
  testing::SyncServer server;
  testing::TempDir folder;
  testing::KeyedSshd keyed;
  HostsApp app(server);
  const std::string marker = folder.file("ran");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string initialPath;
    std::string startupCommand;
  };
  const Case cases[] = {
      {"erase", {{"VESK_NOTE", "x\x15touch " + marker + " #"}}, "", ""},
      {"end", {}, folder.path() + "\ntouch " + marker, ""},
      {"escape", {}, "", "true\x1b\rtouch " + marker},
  };
  app.save(keyed.pin());
  for (const Case& c : cases) {
    HostPayload host = keyed.host(c.name);
    host.environment = c.environment;
    host.initialPath = c.initialPath;
    host.startupCommand = c.startupCommand;
    app.save(host);
    const std::string id = app.connect(c.name);
    ASSERT_TRUE(app.reaches(id, SessionPhase::connected)) << c.name;
    EXPECT_TRUE(app.shows(id, "The host's start folder or environment holds control characters, "
                              "so it was not sent."))
        << c.name;
    app.typeInto(id, "echo still-$((6*7))");
    EXPECT_TRUE(app.shows(id, "still-42")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(marker)) << c.name;
  }
}

TEST(HostSessionsUiTest, AJumpHostAndAProxyCarryTheConnection) {
  testing::SyncServer server;
  testing::KeyedSshd keyedTarget;
  testing::KeyedSshd keyedBastion;
  testing::Sshd& target = keyedTarget.sshd();
  testing::Sshd& bastion = keyedBastion.sshd();
  testing::RealProxy proxy(testing::RealProxy::Kind::socks5, "proxy-user", "proxy-pass");
  HostsApp app(server);
  KnownHostPayload stale = keyedTarget.pin();
  stale.fingerprint = "SHA256:an-earlier-key-of-this-port";
  app.save(stale);
  app.save(keyedBastion.pin());
  const std::string bastionId = app.save(keyedBastion.host("bastion"));
  HostPayload inner = keyedTarget.host("inner");
  inner.jumpHostId = bastionId;
  app.save(inner);
  HostPayload proxied = keyedTarget.host("proxied");
  proxied.proxy = HostProxy{.kind = HostProxyKind::socks5,
                            .host = "127.0.0.1",
                            .port = proxy.port(),
                            .username = "proxy-user",
                            .password = SecretText("proxy-pass")};
  app.save(proxied);
  // The same host behind the proxy with a wrong password: the proxy is really on the way.
  HostPayload refused = proxied;
  refused.name = "refused by the proxy";
  refused.proxy.password = SecretText("not the password");
  app.save(refused);

  // The target's key changed since it was pinned: accepting the new one replaces the pin, so
  // the second host on the same address connects without a question.
  for (const char* name : {"inner", "proxied"}) {
    const std::string id = app.connect(name);
    if (std::string(name) == "inner") {
      ASSERT_TRUE(app.app().waitFor([&] {
        return app.app().shows("The key for 127.0.0.1:" + std::to_string(target.port()) +
                               " changed");
      }));
      app.app().press("Accept the new key");
    }
    ASSERT_TRUE(app.reaches(id, SessionPhase::connected))
        << name << ": " << app.sessions().byId(id)->error.value_or("");
    app.typeInto(id, std::string("echo via-$((6*7))-") + name);
    EXPECT_TRUE(app.shows(id, std::string("via-42-") + name));
  }
  EXPECT_FALSE(bastion.sessionProcesses().empty()); // the jump host carries the first one
  const std::string stopped = app.connect("refused by the proxy");
  ASSERT_TRUE(app.reaches(stopped, SessionPhase::failed));
  EXPECT_NE(app.sessions().byId(stopped)->error.value_or("").find("proxy"), std::string::npos)
      << app.sessions().byId(stopped)->error.value_or("");
  const std::map<std::string, KnownHostPayload> pins = knownHostsOf(app.app().state());
  EXPECT_EQ(pins.size(), 2u);
  EXPECT_EQ(app.app().state().ofKind(VaultItemKind::knownHost).size(), 2u);
  EXPECT_EQ(pins.at(KnownHostPayload::keyFor("127.0.0.1", target.port())).fingerprint,
            target.hostKeyFingerprint());
}

// Keyboard-interactive sign-in: the saved password is tried once, then the person is asked on
// the session's card, as for the code that follows; the shell then greets.
TEST(HostSessionsUiTest, SignInQuestionsAreAnsweredOnTheCard) {
  std::mutex lock;
  std::vector<std::vector<std::string>> answers;
  testing::ScriptedSshServer scripted([&](testing::ServerSide& side) {
    ssh_message request = side.nextSignIn(SSH_AUTH_METHOD_INTERACTIVE);
    std::optional<std::vector<std::string>> round = side.ask(request, {{"Password: ", false}});
    for (const auto& prompts : std::vector<std::vector<std::pair<std::string, bool>>>{
             {{"Password: ", false}}, {{"Verification code: ", true}}}) {
      if (!round) return; // the client went away
      {
        const std::lock_guard<std::mutex> held(lock);
        answers.push_back(*round);
      }
      round = side.ask(side.response(), prompts);
    }
    if (round) {
      const std::lock_guard<std::mutex> held(lock);
      answers.push_back(*round);
    }
    ssh_message last = side.response();
    if (!last) return;
    ssh_message_auth_reply_success(last, 0);
    ssh_message_free(last);
    ssh_channel channel = side.acceptSession();
    if (!channel) return;
    while (ssh_message message = side.nextChannelRequest()) {
      const int kind = ssh_message_subtype(message);
      ssh_message_channel_request_reply_success(message);
      ssh_message_free(message);
      if (kind != SSH_CHANNEL_REQUEST_SHELL) continue;
      const std::string greeting = "welcome, ada\r\n";
      ssh_channel_write(channel, greeting.data(), static_cast<uint32_t>(greeting.size()));
    }
  });
  testing::SyncServer server;
  HostsApp app(server);
  app.save(KnownHostPayload{.hostname = "127.0.0.1",
                            .port = scripted.port(),
                            .keyType = "ssh-ed25519",
                            .fingerprint = scripted.fingerprint()});
  HostPayload host{
      .name = "gate", .hostname = "127.0.0.1", .port = scripted.port(), .username = "ada"};
  host.credentialSource = CredentialSource::inlined;
  host.inlinePassword = SecretText("an old password");
  app.save(host);

  const std::string id = app.connect("gate");
  // The card carries the server's own heading and instruction.
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().field("Password") != nullptr; }));
  EXPECT_TRUE(app.app().shows("answer, please"));
  app.app().screenshot("host-session-sign-in-light-wide");
  app.app().type("Password", "the right one");
  testing::pressKey(app.app().field("Password"), GDK_KEY_Return);
  ASSERT_TRUE(app.app().waitFor([&] { return app.app().field("Verification code") != nullptr; }));
  app.app().type("Verification code", "123456");
  testing::pressKey(app.app().field("Verification code"), GDK_KEY_Return);
  ASSERT_TRUE(app.reaches(id, SessionPhase::connected));
  EXPECT_TRUE(app.shows(id, "welcome, ada"));
  const std::lock_guard<std::mutex> held(lock);
  EXPECT_EQ(answers, (std::vector<std::vector<std::string>>{
                         {"an old password"}, {"the right one"}, {"123456"}}));
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// A serial host on one end of a null-modem pair: what is typed reaches the other end, its
// answers show; a host whose adapter is missing says so.
TEST(HostSessionsUiTest, SerialHostsCarryTypingBothWays) {
  testing::SyncServer server;
  testing::PtyPair pair;
  HostsApp app(server, 600, "dark");
  HostPayload console{.name = "switch console", .protocol = HostProtocol::serial};
  console.serial = SerialSettings{.device = pair.linkPath(), .baudRate = 9600};
  app.save(console);
  HostPayload unplugged{.name = "unplugged", .protocol = HostProtocol::serial};
  unplugged.serial = SerialSettings{.device = "/dev/ttyUSB7"};
  app.save(unplugged);

  const std::string id = app.connect("switch console");
  ASSERT_TRUE(app.reaches(id, SessionPhase::connected))
      << app.sessions().byId(id)->error.value_or("");
  const int other = ::open(pair.otherLinkPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  app.typeInto(id, "show version");
  std::string received;
  EXPECT_TRUE(app.app().waitFor([&] {
    char buffer[64];
    const ssize_t count = ::read(other, buffer, sizeof buffer);
    if (count > 0) received.append(buffer, static_cast<std::size_t>(count));
    return received == "show version\r";
  })) << received;
  ASSERT_EQ(::write(other, "Switch> ", 8), 8);
  EXPECT_TRUE(app.shows(id, "Switch> "));
  app.app().screenshot("host-session-serial-dark-compact");
  ::close(other);

  const std::string missing = app.connect("unplugged");
  ASSERT_TRUE(app.reaches(missing, SessionPhase::failed));
  EXPECT_TRUE(app.app().waitFor([&] {
    return app.app().shows(
        "There is no serial port at /dev/ttyUSB7. Check that the adapter is plugged in.");
  }));
  app.app().screenshot("host-session-serial-failed-dark-compact");
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// The command lines of every process of this machine, each argument followed by a blank.
std::vector<std::string> everyCommandLine() {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The process ids of the programs called name, and the value of a variable in their environment.
std::vector<std::pair<int, std::string>> processesCalled(const std::string& name,
                                                         const std::string& variable) {
  std::vector<std::pair<int, std::string>> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    if (!std::getline(comm, command) || command != name) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string value;
    for (std::string item; std::getline(environ, item, '\0');) {
      if (item.rfind(variable + "=", 0) == 0) value = item.substr(variable.size() + 1);
    }
    found.emplace_back(std::stoi(entry.path().filename().string()), value);
  }
  return found;
}

TEST(HostSessionsUiTest, MoshStartsOverSshAndSurvivesAPausedLink) {
  testing::requireProgram("mosh-server", "mosh");
  testing::SyncServer server;
  testing::KeyedSshd keyed;
  std::set<int> earlier; // mosh-servers this test did not start
  for (const auto& [pid, unused] : processesCalled("mosh-server", "")) earlier.insert(pid);
  HostsApp app(server);
  app.save(keyed.pin());
  HostPayload mobile = keyed.host("mobile");
  mobile.protocol = HostProtocol::mosh;
  mobile.moshServer = "  mosh-server  ";
  app.save(mobile);
  HostPayload missing = mobile;
  missing.name = "no mosh";
  missing.moshServer = "/opt/none/mosh-server";
  app.save(missing);
  HostPayload jumping = mobile;
  jumping.name = "behind a bastion";
  jumping.jumpHostId = "some-jump-host";
  app.save(jumping);

  const std::string id = app.connect("mobile");
  ASSERT_TRUE(app.reaches(id, SessionPhase::connected))
      << app.sessions().byId(id)->error.value_or("") << " "
      << app.sessions().byId(id)->errorDetail.value_or("");
  app.typeInto(id, "echo mosh-$((6*7))");
  EXPECT_TRUE(app.shows(id, "mosh-42"));
  // The session key reached the client through its environment alone.
  const std::vector<std::pair<int, std::string>> clients =
      processesCalled("mosh-client", "MOSH_KEY");
  ASSERT_EQ(clients.size(), 1u);
  const std::string moshKey = clients[0].second;
  ASSERT_EQ(moshKey.size(), 22u);
  for (const std::string& line : everyCommandLine()) {
    EXPECT_EQ(line.find(moshKey), std::string::npos) << line;
  }
  // The link pauses for a few seconds (the client stopped); typing then goes on.
  ::kill(clients[0].first, SIGSTOP);
  testing::runLoopUntil([] { return false; }, 3s);
  ::kill(clients[0].first, SIGCONT);
  app.typeInto(id, "echo after-$((7*7))");
  EXPECT_TRUE(app.shows(id, "after-49"));
  EXPECT_EQ(app.phase(id), SessionPhase::connected);
  app.app().screenshot("host-session-mosh-light-wide");

  const std::string notThere = app.connect("no mosh");
  ASSERT_TRUE(app.reaches(notThere, SessionPhase::failed));
  EXPECT_EQ(app.sessions().byId(notThere)->error,
            "Mosh is not installed on this host. Install the mosh package there, or set the path "
            "to mosh-server in the host settings.");
  EXPECT_NE(app.sessions().byId(notThere)->errorDetail.value_or("").find("/opt/none/mosh-server"),
            std::string::npos);

  const std::string refused = app.connect("behind a bastion");
  ASSERT_TRUE(app.reaches(refused, SessionPhase::failed));
  EXPECT_EQ(app.sessions().byId(refused)->error,
            "Mosh talks to the host directly over UDP, so it cannot go through a jump host or "
            "proxy. Connect over SSH instead.");
  app.sessions().closeAll();
  for (const auto& [pid, unused] : processesCalled("mosh-server", "")) {
    if (!earlier.contains(pid)) ::kill(pid, SIGTERM);
  }
}

} // namespace
} // namespace vesk
