// SSH connections against a real OpenSSH sshd on loopback: host keys, keys of every kind,
// shells and how they end, environment requests, keepalive.
#include "app/core/failure.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/ssh/ssh_service.h"
#include "tests/support/run_loop.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vesk {
namespace {

using testing::runLoopUntil;
using testing::runUntilDone;

// The clock given to SshService. It is constant so that the firstSeenAt of a new pin can be
// compared exactly in UnknownKeysAreAskedAboutAndPinned.
std::int64_t fixedNow() { return 1'700'000'000'000; }

// What a connect asked and pinned.
struct Questions {
  // The answer askHostKey gives. Set it before connecting, since the callback reads it at the
  // moment the question arrives.
  bool trust = true;
  std::vector<HostKeyPrompt> asked;
  std::vector<KnownHostPayload> pinned;
};

// Both callbacks write into questions by reference, so it has to outlive the connect. knownHosts
// stays empty here: a test that does not fill it gets the host key question. An empty passphrase
// leaves the credential unset instead of setting it to an empty text.
SshConnectRequest requestFor(const testing::Sshd& sshd, const testing::TestKey& key,
                             Questions& questions, const std::string& passphrase = "") {
  SshConnectRequest request{.host = "127.0.0.1", .port = sshd.port()};
  request.credentials.username = sshd.user();
  request.credentials.privateKey = SecretText(key.privateKey);
  if (!passphrase.empty()) request.credentials.passphrase = SecretText(passphrase);
  // The coroutine reaches questions through the lambda object, not through a copy in its own
  // frame, so the function stored in the request has to stay alive until the task has finished.
  request.askHostKey = [&questions](HostKeyPrompt prompt) -> Task<bool> {
    questions.asked.push_back(prompt);
    co_return questions.trust;
  };
  request.pinHostKey = [&questions](KnownHostPayload pin) -> Task<void> {
    questions.pinned.push_back(pin);
    co_return;
  };
  return request;
}

// Port 0 stands for the port sshd listens on; another value files the pin under that port instead.
// The port goes into both the map key and the payload, so the two agree.
KnownHosts pinned(const testing::Sshd& sshd, const std::string& fingerprint, int port = 0) {
  const int at = port ? port : sshd.port();
  return KnownHosts{
      {KnownHostPayload::keyFor("127.0.0.1", at), KnownHostPayload{.hostname = "127.0.0.1",
                                                                   .port = at,
                                                                   .keyType = "ssh-ed25519",
                                                                   .fingerprint = fingerprint}}};
}

// Wraps the wait for done() in a Task that runUntilDone can drive. The frame holds only a
// reference, so the channel must live until the task completes.
Task<ChannelEnd> endOf(TerminalChannel& channel) { co_return co_await channel.done(); }

// GoogleTest builds a new fixture for each test, so keys authorized and questions recorded in one
// test are not seen by the next.
struct Fixture : ::testing::Test {
  Fixture() {
    // The key is written into the keys directory and its public half authorized before the test
    // body runs, so a test using this key is refused only for the reason it sets up itself.
    key = testing::makeKey(keys, "id_ed25519", "ed25519");
    sshd.authorize(key.publicKey);
  }
  std::unique_ptr<SshConnection> connect(SshConnectRequest request) {
    return runUntilDone(service.connect(std::move(request)));
  }
  // The pin carries the server's real fingerprint, so no host key question comes up and the test
  // starts from a signed-in connection.
  std::unique_ptr<SshConnection> connectPinned() {
    SshConnectRequest request = requestFor(sshd, key, questions);
    request.knownHosts = pinned(sshd, sshd.hostKeyFingerprint());
    return connect(std::move(request));
  }

  testing::TempDir keys;
  testing::Sshd sshd;
  testing::TestKey key;
  Questions questions;
  // Declared last and therefore destroyed first, while the Questions that the request callbacks
  // refer to still exist.
  SshService service{fixedNow};
};

using SshServiceTest = Fixture;

TEST_F(SshServiceTest, SignsInWithEveryKindOfKey) {
  struct Case {
    const char* type;
    const char* format;
    const char* passphrase;
  };
  for (const Case& c : {Case{"ecdsa", "openssh", ""}, Case{"rsa", "pem", ""},
                        Case{"ed25519", "openssh", "secret words"},
                        Case{"ecdsa", "pem", "secret words"}, Case{"rsa", "openssh", "pass"}}) {
    SCOPED_TRACE(std::string(c.type) + " " + c.format + " passphrase=" + c.passphrase);
    // The name is built from type, format and passphrase so that keys sharing one directory do not
    // collide: ecdsa in pem with a passphrase becomes id_ecdsapem_p, ecdsa in openssh without one
    // id_ecdsaopenssh.
    const testing::TestKey made =
        testing::makeKey(keys, std::string("id_") + c.type + c.format + (*c.passphrase ? "_p" : ""),
                         c.type, c.format, c.passphrase);
    sshd.authorize(made.publicKey);
    SshConnectRequest request = requestFor(sshd, made, questions, c.passphrase);
    request.knownHosts = pinned(sshd, sshd.hostKeyFingerprint());
    auto connection = connect(std::move(request));
    // Running a command shows that the connection can open a channel and report an exit code,
    // which a successful sign-in alone would not prove.
    auto command = runUntilDone(connection->exec("exit 0"));
    EXPECT_EQ(runUntilDone(endOf(*command)), (ChannelEnd{.clean = true, .exitCode = 0}));
  }
  EXPECT_TRUE(questions.asked.empty()); // a pinned key is trusted without asking
}

// Paused, a command's output waits in the SSH window (the server holds back); resumed, it all
// arrives, also what the server sent just before it ended while the output was paused.
TEST_F(SshServiceTest, APausedCommandLosesNothing) {
  auto connection = connectPinned();
  auto command = runUntilDone(connection->exec("head -c 8000000 /dev/zero"));
  std::size_t received = 0;
  bool outputEnded = false;
  // Paused before the listener is attached, so there is no moment in which output flows unchecked.
  command->setPaused(true);
  command->listen([&](std::string_view bytes) { received += bytes.size(); },
                  [&] { outputEnded = true; });
  // The condition is never true, so the loop runs for the full 500 ms and gives the server time to
  // send as much as it is allowed to.
  testing::runLoopUntil([] { return false; }, std::chrono::milliseconds(500));
  // The bound is half of the 8000000 bytes and not zero: the test asks that the flow is held back,
  // not that nothing at all arrives.
  EXPECT_LT(received, 4000000u); // held back by the window
  command->setPaused(false);
  // The byte count is compared right after this wait, so the end may be reported only once all
  // output has been handed to the listener.
  EXPECT_EQ(runUntilDone(endOf(*command), std::chrono::seconds(30)),
            (ChannelEnd{.clean = true, .exitCode = 0}));
  EXPECT_EQ(received, 8000000u);
  EXPECT_TRUE(outputEnded);

  // The server ends while the output is paused: what it sent still arrives before the end.
  auto short_ = runUntilDone(connection->exec("head -c 100000 /dev/zero"));
  std::size_t shortReceived = 0;
  // Nothing resumes this channel. The 100000 bytes have to be delivered with the pause still set,
  // and done() has to complete all the same; a pause that also held back the end would hang here
  // until the 30 s run out.
  short_->setPaused(true);
  short_->listen([&](std::string_view bytes) { shortReceived += bytes.size(); }, [] {});
  EXPECT_EQ(runUntilDone(endOf(*short_), std::chrono::seconds(30)).clean, true);
  EXPECT_EQ(shortReceived, 100000u);
}

TEST_F(SshServiceTest, UnknownKeysAreAskedAboutAndPinned) {
  auto connection = connect(requestFor(sshd, key, questions));
  // An ASSERT and not an EXPECT, because the next line indexes the vector and would read past its
  // end if no question had been asked.
  ASSERT_EQ(questions.asked.size(), 1u);
  const HostKeyPrompt& prompt = questions.asked[0];
  EXPECT_EQ(prompt.verdict, HostKeyVerdict::unknown);
  EXPECT_EQ(prompt.keyType, "ssh-ed25519");
  EXPECT_EQ(prompt.fingerprint, sshd.hostKeyFingerprint());
  ASSERT_EQ(questions.pinned.size(), 1u);
  // The pin is compared as a whole: the address and port that were dialled, the key the server
  // showed, and the time from the service's clock.
  EXPECT_EQ(questions.pinned[0], (KnownHostPayload{.hostname = "127.0.0.1",
                                                   .port = sshd.port(),
                                                   .keyType = "ssh-ed25519",
                                                   .fingerprint = sshd.hostKeyFingerprint(),
                                                   .firstSeenAt = fixedNow()}));
}

TEST_F(SshServiceTest, AKeyPinnedForAnotherPortIsUnknown) {
  SshConnectRequest request = requestFor(sshd, key, questions);
  // The fingerprint differs as well as the port. Known hosts are looked up by host and port
  // together, so a pin for port 22 must not make this key count as changed; the verdict stays
  // unknown.
  request.knownHosts = pinned(sshd, "SHA256:someOtherKey", 22);
  connect(std::move(request));
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_EQ(questions.asked[0].verdict, HostKeyVerdict::unknown);
}

TEST_F(SshServiceTest, AChangedKeyShowsThePreviousPin) {
  SshConnectRequest request = requestFor(sshd, key, questions);
  // Same host and port as the server but another fingerprint, which is what separates changed from
  // unknown. The prompt then also carries the old pin, so the person can compare the two.
  request.knownHosts = pinned(sshd, "SHA256:previousKey");
  connect(std::move(request));
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_EQ(questions.asked[0].verdict, HostKeyVerdict::changed);
  ASSERT_TRUE(questions.asked[0].previous);
  EXPECT_EQ(questions.asked[0].previous->fingerprint, "SHA256:previousKey");
}

TEST_F(SshServiceTest, ARefusedKeyStopsTheConnectionAndPinsNothing) {
  // The request has no pins, so the question is certain to come up, and this makes its answer no.
  // Pinning may only follow a yes, hence the empty list at the end.
  questions.trust = false;
  EXPECT_EQ(
      testing::failureMessageOf<SshFailure>(service.connect(requestFor(sshd, key, questions))),
      "The connection stopped because the host key was not accepted.");
  EXPECT_TRUE(questions.pinned.empty());
}

TEST_F(SshServiceTest, KeyProblemsAreNamed) {
  const testing::TestKey locked = testing::makeKey(keys, "locked", "ed25519", "openssh", "words");
  const testing::TestKey lockedPem = testing::makeKey(keys, "locked_pem", "rsa", "pem", "words");
  const testing::TestKey stranger = testing::makeKey(keys, "stranger", "ed25519");
  struct Case {
    SecretText privateKey;
    std::string message;
  };
  for (const Case& c :
       {Case{SecretText(locked.privateKey),
             "This key needs its passphrase. Add it to the key in the vault."},
        Case{SecretText(lockedPem.privateKey),
             "This key needs its passphrase. Add it to the key in the vault."},
        Case{SecretText(key.privateKey.substr(0, 120)),
             "This key could not be read. Check that the whole file was pasted."},
        Case{SecretText(stranger.privateKey), "The server refused that key and password."}}) {
    SshConnectRequest request = requestFor(sshd, key, questions);
    request.knownHosts = pinned(sshd, sshd.hostKeyFingerprint());
    request.credentials.privateKey = c.privateKey;
    EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(std::move(request))),
              c.message);
  }
}

// Someone who started the app from a terminal: reading a locked key without its passphrase
// must not ask on that terminal (the loop would wait for an answer nobody gives).
TEST(SshKeysTest, ALockedKeyIsNeverAskedForOnTheControllingTerminal) {
  testing::TempDir keys;
  const std::string expected = "This key needs its passphrase. Add it to the key in the vault.";
  for (const char* format : {"pem", "openssh"}) {
    const testing::TestKey locked = testing::makeKey(keys, format, "rsa", format, "words");
    // The parent keeps the master side of a new pseudo-terminal. O_NOCTTY keeps it from becoming
    // the test's own controlling terminal, and O_NONBLOCK lets the loop below look for output
    // without getting stuck in read.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // Copied into a string before the fork, because ptsname returns a pointer to static storage
    // that a later call overwrites.
    const std::string side = ::ptsname(terminal);
    const pid_t child = ::fork();
    // The child starts its own session, which leaves it without a controlling terminal; only such
    // a session leader can take one with TIOCSCTTY. From then on, opening /dev/tty in the child
    // reaches the pseudo-terminal the parent is watching.
    if (child == 0) {
      ::setsid();
      const int own = ::open(side.c_str(), O_RDWR);
      // The child leaves through _Exit, so no destructors or exit handlers run and the parent's
      // temporary directory stays. The status names the outcome: 4 the terminal could not be set
      // up, 2 the key was read without a failure, 3 the message was another one, 0 as expected.
      if (own < 0 || ::ioctl(own, TIOCSCTTY, 0) != 0) std::_Exit(4);
      try {
        readKeyPair(SecretText(locked.privateKey), std::nullopt);
        std::_Exit(2);
      } catch (const SshFailure& failure) {
        std::_Exit(failure.message() == expected ? 0 : 3);
      }
    }
    std::string shown;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // waitpid with WNOHANG returns 0 while the child is still running. Each round collects what
    // was written to the terminal, so a prompt ends up in shown and can be reported.
    while (::waitpid(child, &status, WNOHANG) == 0) {
      char buffer[256];
      // With nothing to read this returns -1 at once, which is why only positive counts are
      // appended.
      const ssize_t count = ::read(terminal, buffer, sizeof buffer);
      if (count > 0) shown.append(buffer, static_cast<std::size_t>(count));
      // A child waiting for a passphrase would never exit. After 20 s it is killed and reaped, and
      // the failure quotes what the terminal showed.
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << format << ": still waiting after 20 s; the terminal shows: " << shown;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(terminal);
    // A child that was killed did not exit normally, so WIFEXITED is false and the timeout fails
    // here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << format << " " << status;
    EXPECT_EQ(shown, "") << format;
  }
}

TEST_F(SshServiceTest, NothingListeningIsNoRoute) {
  SshConnectRequest request = requestFor(sshd, key, questions);
  request.port = testing::freeLoopbackPort();
  const auto failure = testing::failureOf<SshFailure>(service.connect(std::move(request)));
  ASSERT_TRUE(failure);
  // Moving the request leaves its integers as they were, so the port can still be read for the
  // expected text.
  EXPECT_EQ(failure->message(),
            "No route to 127.0.0.1 on port " + std::to_string(request.port) + ".");
  EXPECT_FALSE(failure->detail().empty());
}

// A port beyond TCP's range would be cut to 16 bits and dial another port than the one the host
// key is pinned under: refused before anything is dialled.
TEST_F(SshServiceTest, PortsOutsideTcpsRangeAreRefused) {
  struct Case {
    // Applied to a request that is otherwise valid, so the port under test is the only thing that
    // can be refused.
    std::function<void(SshConnectRequest&)> change;
    const char* message;
  };
  // Cut to 16 bits, 70000 would become 4464 and 65536 would become 0. 65536 is also the first
  // value above the range. The proxy case keeps a valid target port and has a message of its own.
  const Case cases[] = {
      {[](SshConnectRequest& r) { r.port = 70000; }, "Enter a port between 1 and 65535."},
      {[](SshConnectRequest& r) { r.port = 0; }, "Enter a port between 1 and 65535."},
      {[](SshConnectRequest& r) {
         r.options.proxy =
             HostProxy{.kind = HostProxyKind::socks5, .host = "127.0.0.1", .port = 65536};
       },
       "Enter the proxy address and a port between 1 and 65535."},
  };
  for (const Case& c : cases) {
    SshConnectRequest request = requestFor(sshd, key, questions);
    c.change(request);
    EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(std::move(request))),
              c.message);
  }
  // The requests hold no pins, so a server that had been reached would have led to a question.
  EXPECT_TRUE(questions.asked.empty());
}

TEST_F(SshServiceTest, ShellsEndAsTheirProgramEnds) {
  auto connection = connectPinned();
  struct Case {
    const char* input;
    ChannelEnd end;
  };
  // A shell that dies by a signal has no exit code, so the second case leaves exitCode unset. It
  // still counts as clean, because clean describes how the channel ended and not whether the
  // program succeeded.
  for (const Case& c : {Case{"exit 3\n", ChannelEnd{.clean = true, .exitCode = 3}},
                        Case{"kill -KILL $$\n", ChannelEnd{.clean = true}}}) {
    auto shell = runUntilDone(connection->shell(80, 24, {}));
    shell->write(c.input);
    EXPECT_EQ(runUntilDone(endOf(*shell)), c.end) << c.input;
  }
}

TEST_F(SshServiceTest, AShellSeesItsTerminalAndOutputKeepsItsOrder) {
  auto connection = connectPinned();
  auto shell = runUntilDone(connection->shell(100, 30, {}));
  std::string screen;
  bool closed = false;
  shell->listen([&](std::string_view bytes) { screen.append(bytes); }, [&] { closed = true; });
  // The terminal echoes this line back, so screen holds the command as well as its output. The
  // echoed text reads [$TERM], so the bracketed terminal name can only come from the running
  // shell.
  shell->write("echo \"[$TERM]\"; stty size; echo one; echo two >&2; echo three; exit 0\n");
  EXPECT_EQ(runUntilDone(endOf(*shell)), (ChannelEnd{.clean = true, .exitCode = 0}));
  EXPECT_NE(screen.find("[xterm-256color]"), std::string::npos) << screen;
  // shell() takes columns first, while stty size prints rows first: 100 by 30 appears as 30 100.
  EXPECT_NE(screen.find("30 100"), std::string::npos) << screen;
  // rfind skips the echoed command, where the same words stand earlier, and finds the lines the
  // shell printed. The second word goes to stderr, so the comparison covers the order across both
  // streams.
  const auto one = screen.rfind("one");
  const auto two = screen.rfind("two");
  const auto three = screen.rfind("three");
  EXPECT_TRUE(one < two && two < three) << screen;
  // The listener's end callback may run later than done(), so the loop keeps turning until it has
  // been called.
  EXPECT_TRUE(runLoopUntil([&] { return closed; }));
}

TEST_F(SshServiceTest, RefusedEnvironmentVariablesAreListed) {
  auto connection = connectPinned();
  // The refused variable stands between two accepted ones, so the test also shows that a refusal
  // does not stop the variables after it or the shell itself.
  auto shell = runUntilDone(connection->shell(
      80, 24, {{"VESK_ACCEPTED_ONE", "1"}, {"VESK_REFUSED", "2"}, {"VESK_ACCEPTED_TWO", "3"}}));
  EXPECT_EQ(connection->rejected(), std::vector<std::string>{"env:VESK_REFUSED"});
  std::string screen;
  shell->listen([&](std::string_view bytes) { screen.append(bytes); }, [] {});
  shell->write("echo \"<$VESK_ACCEPTED_ONE$VESK_ACCEPTED_TWO>\"; exit\n");
  runUntilDone(endOf(*shell));
  // The echoed command contains the variable names, so <13> can only be the expanded values 1 and
  // 3.
  EXPECT_NE(screen.find("<13>"), std::string::npos) << screen;
}

TEST_F(SshServiceTest, ALinkCutMidSessionEndsUnclean) {
  auto connection = connectPinned();
  auto shell = runUntilDone(connection->shell(80, 24, {}));
  // Killing the server's processes for this session gives them no chance to send an exit status or
  // close the channel. That is the difference from the shell killed above, whose server was still
  // there to report the end.
  for (int pid : sshd.sessionProcesses()) ::kill(pid, SIGKILL);
  EXPECT_EQ(runUntilDone(endOf(*shell)),
            (ChannelEnd{.clean = false, .message = "The connection to the host was lost."}));
}

TEST_F(SshServiceTest, KeepaliveClosesAConnectionWhoseServerStoppedAnswering) {
  SshConnectRequest request = requestFor(sshd, key, questions);
  request.knownHosts = pinned(sshd, sshd.hostKeyFingerprint());
  request.options.keepAliveSeconds = 1;
  auto connection = connect(std::move(request));
  auto shell = runUntilDone(connection->shell(80, 24, {}));
  // Answering keeps it open.
  runLoopUntil([] { return false; }, std::chrono::milliseconds(2500));
  // The 2.5 s wait covers more than two keepalive intervals of 1 s, so a server that answers has
  // been asked and was not mistaken for a dead one.
  EXPECT_FALSE(connection->closed());
  const std::vector<int> frozen = sshd.sessionProcesses();
  // Stopped processes keep their sockets open, so the client sees no closed link. Only the missing
  // answers to its keepalives can tell it that the server is gone.
  for (int pid : frozen) ::kill(pid, SIGSTOP);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runUntilDone(endOf(*shell), std::chrono::seconds(10)).clean, false);
  EXPECT_TRUE(connection->closed());
  // The 10 s above merely limit the wait; this is the real bound. At one keepalive per second, the
  // connection has to be given up within 4.5 s of the freeze.
  EXPECT_LE(std::chrono::steady_clock::now() - start,
            std::chrono::seconds(4) + std::chrono::milliseconds(500));
  // A stopped process does not act on an ordinary termination signal until it is continued, so the
  // sessions are woken to let them exit.
  for (int pid : frozen) ::kill(pid, SIGCONT);
}

TEST_F(SshServiceTest, AJumpHostCarriesTheConnectionAndClosesWithIt) {
  testing::Sshd bastion;
  bastion.authorize(key.publicKey);
  SshConnectRequest request = requestFor(sshd, key, questions);
  request.knownHosts = pinned(sshd, sshd.hostKeyFingerprint());
  request.knownHosts.merge(pinned(bastion, bastion.hostKeyFingerprint()));
  request.jump =
      SshJump{.host = "127.0.0.1", .port = bastion.port(), .credentials = request.credentials};
  auto connection = connect(std::move(request));
  EXPECT_TRUE(questions.asked.empty());
  // A session on the bastion shows that the connection went through it and did not reach the
  // target directly.
  EXPECT_FALSE(bastion.sessionProcesses().empty());

  auto shell = runUntilDone(connection->shell(80, 24, {}));
  std::string screen;
  shell->listen([&](std::string_view bytes) { screen.append(bytes); }, [] {});
  shell->write("echo \"through $SSH_CONNECTION\"; head -c 300000 /dev/zero | wc -c; exit 4\n");
  EXPECT_EQ(runUntilDone(endOf(*shell)), (ChannelEnd{.clean = true, .exitCode = 4}));
  EXPECT_NE(screen.find("300000"), std::string::npos) << screen;
  // A stream faster than the target's side takes it: the tunnel holds a bounded part and lets
  // the jump host's channel wait for the rest, losing nothing.
  auto command = runUntilDone(connection->exec("head -c 67108864 /dev/zero"));
  std::size_t received = 0;
  command->listen([&](std::string_view bytes) { received += bytes.size(); }, [] {});
  EXPECT_EQ(runUntilDone(endOf(*command), std::chrono::seconds(60)),
            (ChannelEnd{.clean = true, .exitCode = 0}));
  // 67108864 bytes are 64 MiB. An exact count is required, so bytes dropped or repeated by the
  // tunnel would show.
  EXPECT_EQ(received, 67108864u);

  connection->close();
  // The server's processes exit in their own time after the close, so the test polls instead of
  // checking once. Closing the target's connection has to end the bastion's session too, as the
  // caller holds no handle to it.
  EXPECT_TRUE(testing::waitFor([&] { return bastion.sessionProcesses().empty(); }));
  EXPECT_TRUE(testing::waitFor([&] { return sshd.sessionProcesses().empty(); }));
}

TEST_F(SshServiceTest, ATargetRefusedBehindAJumpHostClosesTheJumpHostToo) {
  testing::Sshd bastion;
  bastion.authorize(key.publicKey);
  const testing::TestKey stranger = testing::makeKey(keys, "stranger", "ed25519");
  SshConnectRequest request = requestFor(sshd, stranger, questions);
  request.knownHosts = pinned(sshd, sshd.hostKeyFingerprint());
  request.knownHosts.merge(pinned(bastion, bastion.hostKeyFingerprint()));
  // The jump gets its own credentials because those of the request hold the stranger key. The
  // bastion lets the client in and only the target refuses it.
  request.jump = SshJump{.host = "127.0.0.1", .port = bastion.port()};
  request.jump->credentials.username = sshd.user();
  request.jump->credentials.privateKey = SecretText(key.privateKey);
  EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(std::move(request))),
            "The server refused that key and password.");
  // The failed connect returns no connection that the test could close, so the service itself must
  // have ended the session on the jump host.
  EXPECT_TRUE(testing::waitFor([&] { return bastion.sessionProcesses().empty(); }));
}

TEST(SshCertificateTest, ACertifiedKeySignsInWhereTheKeyAloneIsRefused) {
  testing::TempDir keys;
  const testing::TestKey ca = testing::makeKey(keys, "ca", "ed25519");
  // This server accepts user certificates signed by the CA. The user keys are never authorized
  // themselves, so the first connect in the loop is refused.
  testing::Sshd sshd({"TrustedUserCAKeys " + ca.path + ".pub"});
  SshService service(fixedNow);
  for (const char* type : {"ed25519", "rsa"}) {
    SCOPED_TRACE(type);
    const testing::TestKey made = testing::makeKey(keys, std::string("user_") + type, type);
    Questions questions;
    SshConnectRequest request = requestFor(sshd, made, questions);
    request.knownHosts = pinned(sshd, sshd.hostKeyFingerprint());
    // The request is copied, not moved, because the same one is used again below with only the
    // certificate added.
    EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(request)),
              "The server refused that key and password.");
    // The spaces and the line break imitate pasted text, which has to be accepted. The -n option
    // names the login as a principal; sshd refuses a certificate that does not list the user
    // signing in.
    request.credentials.certificate =
        "  " + testing::certifyKey(made, ca, "-n " + sshd.user()) + "\n";
    auto connection = runUntilDone(service.connect(request));
    auto command = runUntilDone(connection->exec("exit 0"));
    EXPECT_EQ(runUntilDone(endOf(*command)).exitCode, 0);
  }
}

TEST_F(SshServiceTest, ACertificateForAnotherKeyStopsBeforeSigningIn) {
  const testing::TestKey ca = testing::makeKey(keys, "ca", "ed25519");
  const testing::TestKey other = testing::makeKey(keys, "other", "ed25519");
  SshConnectRequest request = requestFor(sshd, key, questions);
  request.knownHosts = pinned(sshd, sshd.hostKeyFingerprint());
  // The key itself is authorized and would sign in without a certificate. The failure therefore
  // shows that a certificate that does not match is reported and not silently dropped.
  request.credentials.certificate = testing::certifyKey(other, ca, "-n " + sshd.user());
  const auto failure = testing::failureOf<SshFailure>(service.connect(std::move(request)));
  ASSERT_TRUE(failure);
  EXPECT_EQ(
      failure->message(),
      "The certificate for this key could not be used. Check that it was issued for this key.");
  EXPECT_NE(failure->detail().find("issued for a different key"), std::string::npos);
}

TEST(SshKeysTest, DerivedPublicKeysMatchWhatSshKeygenWrote) {
  testing::TempDir keys;
  for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
    for (const char* format : {"openssh", "pem"}) {
      // The PEM format has no form for ed25519 keys, so this pair would not be a case of its own.
      if (std::string(type) == "ed25519" && std::string(format) == "pem") continue;
      SCOPED_TRACE(std::string(type) + " " + format);
      const auto made =
          testing::makeKey(keys, std::string(type) + format, type, format, "pass phrase");
      // A public key line is type, base64 and comment. Cutting at the last space drops the
      // comment, so "ssh-rsa AAAA me" becomes "ssh-rsa AAAA"; this relies on the comment having no
      // space in it.
      const std::string typeAndKey = made.publicKey.substr(0, made.publicKey.rfind(' '));
      EXPECT_EQ(derivePublicKey(SecretText(made.privateKey), "", SecretText("pass phrase")),
                typeAndKey);
      EXPECT_EQ(derivePublicKey(SecretText(made.privateKey), "me@desk", SecretText("pass phrase")),
                typeAndKey + " me@desk");
      // A missing passphrase and a wrong one both give nullopt, not an exception, so callers have
      // to check the result.
      EXPECT_EQ(derivePublicKey(SecretText(made.privateKey), "", std::nullopt), std::nullopt);
      EXPECT_EQ(derivePublicKey(SecretText(made.privateKey), "", SecretText("wrong")),
                std::nullopt);
      const auto fingerprint = fingerprintOfPublicKey(made.publicKey);
      ASSERT_TRUE(fingerprint);
      EXPECT_EQ(fingerprint->rfind("SHA256:", 0), 0u);
      // A SHA-256 digest has 32 bytes, which base64 writes as 43 characters and one padding sign.
      // OpenSSH leaves the padding out, and pins are compared as text, so it must be missing here
      // too.
      EXPECT_EQ(fingerprint->find('='), std::string::npos);
    }
  }
  // Malformed lines give no fingerprint: the first lacks the key field, the second has a character
  // that base64 does not use.
  EXPECT_EQ(fingerprintOfPublicKey("ssh-ed25519"), std::nullopt);
  EXPECT_EQ(fingerprintOfPublicKey("ssh-ed25519 not*base64"), std::nullopt);
}

} // namespace
} // namespace vesk
