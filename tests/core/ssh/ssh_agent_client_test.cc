// The SSH agent client against a real ssh-agent, and against a fake one for broken replies.
#include "app/core/async/task_scope.h"
#include "app/core/crypto/base64.h"
#include "app/core/ssh/agent_key_pair.h"
#include "app/core/ssh/agent_sign_in_relay.h"
#include "app/core/ssh/in_app_agent.h"
#include "app/core/ssh/key_signer.h"
#include "app/core/ssh/ssh_agent_client.h"
#include "app/core/ssh/ssh_keys.h"
#include "app/core/ssh/ssh_service.h"
#include "app/core/ssh/ssh_wire_reader.h"
#include "app/core/ssh/ssh_wire_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/run_loop.h"
#include "tests/support/scripted_agent.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/ssh_agent.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vesk {
namespace {

using testing::runUntilDone;

using Agent = testing::SshAgent;

// An agent from before SHA-2 signatures, played by a go-between in front of a real agent that
// clears the flags of every sign request: RSA keys then sign with SHA-1 ("ssh-rsa").
class OldAgent {
public:
  // The real agent must be running before this is built, since its path is passed in. The path is
  // moved into the handler, which runs later, when the constructor's argument is gone.
  explicit OldAgent(std::string realAgent)
      : m_agent([realAgent = std::move(realAgent)](int client) {
          testing::passOn(client, realAgent, [](std::string& request) {
            // The first four bytes are the frame's length and the fifth is the message type. A
            // sign request ends with its 32-bit flags, so the last four bytes are overwritten.
            // Four bytes replace four, so the length in front stays right, and other messages pass
            // unchanged.
            if (request[4] == 13) request.replace(request.size() - 4, 4, 4, '\0'); // no SHA-2 flags
            return true;
          });
        }) {
    // Clients that connect from now on reach the go-between. The variable is not put back
    // afterwards, so a test that needs another agent, or none, must set it itself.
    g_setenv("SSH_AUTH_SOCK", m_agent.path().c_str(), TRUE);
  }

private:
  testing::ScriptedAgent m_agent;
};

// A signature starts with a length-prefixed algorithm name. If that cannot be read the result is
// empty, so a comparison fails cleanly with no missing value dereferenced.
std::string algorithmOf(const std::vector<std::uint8_t>& signature) {
  SshWireReader reader(signature);
  const auto name = reader.text();
  return name ? std::string(*name) : "";
}

TEST(SshAgentClientTest, ListsAndSignsWithARealAgent) {
  testing::TempDir keys;
  Agent agent;
  const testing::TestKey ed25519 = testing::makeKey(keys, "ed", "ed25519");
  const testing::TestKey rsa = testing::makeKey(keys, "rsa", "rsa");
  auto client = runUntilDone(SshAgentClient::connect());
  // An agent without keys gives an empty list, not a failure. Refusing that case is left to the
  // sign-in, tested further down.
  EXPECT_TRUE(runUntilDone(client->identities()).empty());
  agent.add(ed25519);
  agent.add(rsa);
  const std::vector<AgentIdentity> identities = runUntilDone(client->identities());
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_EQ(identities[0].type(), "ssh-ed25519");
  EXPECT_EQ(identities[0].comment, "ed");
  EXPECT_EQ(identities[0].fingerprint(), fingerprintOfPublicKey(ed25519.publicKey));
  EXPECT_EQ(identities[1].type(), "ssh-rsa");
  const std::vector<std::uint8_t> data{'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(algorithmOf(runUntilDone(client->sign(identities[0].blob, data, 0))), "ssh-ed25519");
  // Flag 4 makes an RSA key sign as rsa-sha2-512. Ed25519 has a single algorithm, so it is asked
  // with 0.
  EXPECT_EQ(algorithmOf(runUntilDone(client->sign(identities[1].blob, data, 4))), "rsa-sha2-512");
  // Requests started together are answered one at a time, in order.
  std::vector<std::string> order;
  // Declared after order and client, both of which its tasks refer to, so it is destroyed before
  // them.
  TaskScope scope;
  for (const char* name : {"first", "second", "third"}) {
    // The client and the log are parameters, not captures. The lambda object is gone at the end of
    // each loop pass while its coroutine may still be suspended, and captures would go with it;
    // parameters live in the coroutine's frame.
    auto one = [](SshAgentClient& agentClient, std::vector<std::string>& log,
                  std::string label) -> Task<void> {
      co_await agentClient.identities();
      log.push_back(label);
    };
    scope.spawn(one(*client, order, name));
  }
  // The result of the wait is not looked at, since the comparison below fails as well if one of
  // the three is missing.
  testing::runLoopUntil([&] { return order.size() == 3; });
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
  // A well-formed blob, length 1 and then one byte, that matches no key held. The refusal
  // therefore comes from the agent's answer.
  const std::vector<std::uint8_t> unknownKey{0, 0, 0, 1, 'x'};
  EXPECT_EQ(testing::failureMessageOf<AgentFailure>(client->sign(unknownKey, data, 0)),
            "The SSH agent refused to sign with this key.");
}

TEST(SshAgentClientTest, NoAgentIsNamed) {
  // An unset variable and an empty one must read the same. The cast gives both list elements one
  // type, without which the loop's list could not be deduced.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) {
      g_setenv("SSH_AUTH_SOCK", value, TRUE);
    } else {
      g_unsetenv("SSH_AUTH_SOCK");
    }
    EXPECT_EQ(testing::failureMessageOf<AgentUnavailable>(SshAgentClient::connect()),
              "No SSH agent is running. Start ssh-agent and add a key with ssh-add.");
  }
  testing::TempDir folder;
  // Here the variable does name an agent, but no socket exists at that path. The message therefore
  // names the path, unlike the one for no agent at all.
  g_setenv("SSH_AUTH_SOCK", folder.file("gone.sock").c_str(), TRUE);
  const auto failure = testing::failureOf<AgentUnavailable>(SshAgentClient::connect());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(),
            "The SSH agent at " + folder.file("gone.sock") +
                " is not answering. Start ssh-agent again, or check SSH_AUTH_SOCK.");
  EXPECT_FALSE(failure->detail().empty());
}

// Pins the comparison of names: a certificate algorithm is matched by its plain signature name,
// and everything else must be equal in full. "rsa-sha2" is refused although "rsa-sha2-512" begins
// with it, and so is an empty name.
TEST(SshAgentClientTest, ASignatureMustNameExactlyTheAlgorithmAskedFor) {
  struct Case {
    std::string asked, signedAs;
    bool accepted;
  };
  for (const Case& check :
       {Case{"rsa-sha2-512", "rsa-sha2-512", true},
        Case{"rsa-sha2-256-cert-v01@openssh.com", "rsa-sha2-256", true},
        Case{"rsa-sha2-512", "ssh-rsa", false}, Case{"rsa-sha2-512", "", false},
        Case{"rsa-sha2-512", "rsa-sha2", false}, Case{"rsa-sha2-512", "rsa-sha2-256", false}}) {
    SCOPED_TRACE(check.asked + " / " + check.signedAs);
    SshWireWriter signature;
    signature.string(check.signedAs);
    // Sixteen filler bytes stand where the signature proper would be, so an accepted case shows
    // that the name alone is judged here.
    signature.string(std::string(16, 'x'));
    if (check.accepted) {
      EXPECT_NO_THROW(checkSha2Signature(check.asked, signature.bytes()));
    } else {
      EXPECT_THROW(checkSha2Signature(check.asked, signature.bytes()), AgentFailure);
    }
  }
}

// The relay libssh signs in through: an agent whose reply was refused for its size is dropped,
// so what it left in the socket never passes for the next reply.
TEST(AgentSignInRelayTest, AnOversizedReplyDropsTheAgent) {
  // Set by the agent's handler and read from the test's loop, hence atomic. It is declared first
  // so that it outlives the agent whose handler refers to it.
  std::atomic<bool> agentSawTheEnd = false;
  testing::ScriptedAgent broken([&](int client) {
    testing::receiveAgentFrame(client);
    // 300000 bytes follow, starting with what reads as a whole answer of its own.
    std::string reply("\x00\x04\x93\xe0", 4);
    // Length 5, type 12 and a count of zero: a complete, empty list of keys. The zeros after it
    // fill the body up to the announced 300000 bytes. Both strings are built with explicit lengths
    // because they contain zero bytes.
    reply += std::string("\x00\x00\x00\x05\x0c\x00\x00\x00\x00", 9) + std::string(300000 - 9, '\0');
    testing::sendAll(client, reply);
    // The receive comes back empty when the other side has closed. The flag thus turns true only
    // if the relay let go of this connection without sending more.
    agentSawTheEnd = testing::receiveExactly(client, 1).empty();
  });
  AgentSignInRelay relay(broken.path());
  // The test plays libssh's side here and owns this end of the socket.
  UniqueFd libssh(relay.takeLibsshEnd());
  // A frame is a four-byte length and then the body. This one is a single byte, 11, the request
  // for the list of keys; the frame below carries 5, the agent's general failure.
  const std::string listKeys("\x00\x00\x00\x01\x0b", 5);
  const std::string refused("\x00\x00\x00\x01\x05", 5);
  // The second round is the telling one: if the old socket were still in use, the empty list
  // planted in the oversized reply would arrive as the answer.
  for (int request = 0; request < 2; ++request) {
    testing::sendAll(libssh.get(), listKeys);
    EXPECT_EQ(testing::receiveAgentFrame(libssh.get()), refused) << "request " << request;
  }
  EXPECT_TRUE(testing::runLoopUntil([&] { return agentSawTheEnd.load(); }));
}

// An agent that takes a request and never answers: the request fails at the limit, and the
// client closes, so a late reply cannot pass for the next request's.
TEST(SshAgentClientTest, ARequestTheAgentNeverAnswersFailsAtTheLimit) {
  testing::ScriptedAgent silent([](int client) {
    testing::receiveAgentFrame(client);
    testing::receiveExactly(client, 1); // until the client goes
  });
  // The socket is opened here, not through connect(), so that the client can be given a limit of
  // 300 ms. It is switched to non-blocking before it is handed over, as the client works on the
  // loop.
  UniqueFd socket(testing::connectToUnixSocket(silent.path()));
  ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);
  SshAgentClient client(std::move(socket), silent.path(), std::chrono::milliseconds(300));
  EXPECT_EQ(testing::failureMessageOf<AgentFailure>(client.identities()),
            "The SSH agent at " + silent.path() + " is not answering.");
  EXPECT_TRUE(client.closed());
}

TEST(AgentSignInRelayTest, ABusyAgentIsGivenUpAndTheRelayStopsWhileWaitingForIt) {
  testing::BusyAgentSocket busy;
  // With the queue full, a new connection to this agent cannot be completed, so the relay is stuck
  // at connecting, before any request is passed on.
  busy.fill();
  const std::string listKeys("\x00\x00\x00\x01\x0b", 5);
  const std::string refused("\x00\x00\x00\x01\x05", 5);
  {
    AgentSignInRelay relay(busy.path());
    UniqueFd libssh(relay.takeLibsshEnd());
    testing::sendAll(libssh.get(), listKeys);
    EXPECT_EQ(testing::receiveAgentFrame(libssh.get()), refused); // after the agent's 5 s
  }
  // The time covers the 100 ms sleep and the relay's destruction. A destructor that sat out the 5
  // seconds allowed for the agent would go far past the one-second bound.
  const auto start = std::chrono::steady_clock::now();
  {
    AgentSignInRelay relay(busy.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // it is waiting for the agent now
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// The in-app agent signs for the host only what signing in onward with the vault key needs.
TEST(InAppAgentTest, SignsOnlyASignInWithItsOwnKey) {
  testing::TempDir keys;
  for (const std::string type : {"ed25519", "rsa"}) {
    SCOPED_TRACE(type);
    const testing::TestKey key = testing::makeKey(keys, type, type);
    // A public key line reads "type base64 comment", and this takes what lies between its first
    // and last space. For "ssh-ed25519 AAAA me" the spaces are at 11 and 16, so it takes 4
    // characters from 12. The comment must hold no space, or part of it would be taken too.
    const std::vector<std::uint8_t> blob = *fromBase64(key.publicKey.substr(
        key.publicKey.find(' ') + 1, key.publicKey.rfind(' ') - key.publicKey.find(' ') - 1));
    const std::string algorithm = type == "rsa" ? "rsa-sha2-512" : "ssh-ed25519";
    // The flags must fit the algorithm named in the signed data: 4 goes with rsa-sha2-512, as with
    // the real agent above.
    const std::uint32_t flags = type == "rsa" ? 4 : 0;
    InAppAgent agent(std::make_shared<const KeySigner>(SecretText(key.privateKey), std::nullopt),
                     {blob});
    // The defaults describe a proper sign-in, and a refused case changes one part of it, so the
    // refusal can be laid to that part. Only signs starts out on the refusing side: a case that
    // should be signed has to say so.
    struct SignIn {
      std::string name;
      std::string session = std::string(32, 's');
      // Message number 50 is the SSH request for user authentication.
      std::uint8_t type = 50;
      std::string service = "ssh-connection", method = "publickey";
      std::uint8_t withSignature = 1;
      // Left empty, the algorithm that belongs to the key under test is used.
      std::optional<std::string> algorithm;
      bool otherKey = false;
      std::string trailing;
      bool signs = false;
    };
    SshWireWriter hostKey; // what OpenSSH's host-bound sign-in adds
    hostKey.string(std::string_view("ssh-ed25519 host key blob"));
    // The whole wire string is kept, length prefix included, because it is later appended raw
    // behind the sign-in data.
    const std::string hostBound(reinterpret_cast<const char*>(hostKey.bytes().data()),
                                hostKey.size());
    for (const SignIn& data : {
             SignIn{.name = "a sign-in", .signs = true},
             SignIn{.name = "a host-bound sign-in",
             .method = "publickey-hostbound-v00@openssh.com",
             .trailing = hostBound,
             .signs = true},
             SignIn{.name = "host-bound without the host key",
             .method = "publickey-hostbound-v00@openssh.com"},
             SignIn{.name = "no session", .session = ""},
             SignIn{.name = "another message", .type = 80},
             SignIn{.name = "another service", .service = "git"},
             SignIn{.name = "another method", .method = "hostbased"},
             SignIn{.name = "no signature asked", .withSignature = 0},
             SignIn{.name = "another algorithm", .algorithm = "ssh-rsa"},
             SignIn{.name = "another key", .otherKey = true},
             SignIn{.name = "more after it", .trailing = "x"},
         }) {
      SCOPED_TRACE(data.name);
      // The fields follow the order in which SSH defines the data signed for a public key sign-in:
      // session, message number, user, service, method, signature flag, algorithm, key. A field
      // moved here would make the proper cases fail too.
      SshWireWriter signed_;
      signed_.string(data.session);
      signed_.byte(data.type);
      signed_.string(std::string_view("someone"));
      signed_.string(data.service);
      signed_.string(data.method);
      signed_.byte(data.withSignature);
      signed_.string(data.algorithm.value_or(algorithm));
      std::vector<std::uint8_t> presented = blob;
      // Flipping one bit gives a key of the same length that still parses but is not the agent's
      // own.
      if (data.otherKey) presented.back() ^= 1;
      signed_.string(presented);
      // Appended without a length prefix. An empty trailing adds nothing, so a plain sign-in ends
      // right after the key, while "x" leaves one stray byte that must cause a refusal.
      signed_.raw(std::span(reinterpret_cast<const std::uint8_t*>(data.trailing.data()),
                            data.trailing.size()));
      // This is the body of a sign request without the four-byte frame length, which answer() does
      // not take. It names the agent's real key in each case, so "another key" must be refused for
      // what the signed data says.
      SshWireWriter request;
      request.byte(13);
      request.string(blob);
      request.string(signed_.bytes());
      request.uint32(flags);
      const std::string reply = agent.answer(
          std::string_view(reinterpret_cast<const char*>(request.bytes().data()), request.size()));
      // The first byte of the reply is its type: 14 carries a signature, 5 is a refusal.
      EXPECT_EQ(reply[0], data.signs ? 14 : 5);
    }
    // Arbitrary bytes, as a request for a git or file signature would bring.
    SshWireWriter arbitrary;
    arbitrary.byte(13);
    arbitrary.string(blob);
    // Read as a sign-in, the first four letters would be a session length of more than a billion,
    // while the text has 18 bytes. It therefore cannot pass for one.
    arbitrary.string(std::string_view("SSHSIG some commit"));
    arbitrary.uint32(flags);
    EXPECT_EQ(agent.answer(std::string_view(reinterpret_cast<const char*>(arbitrary.bytes().data()),
                                            arbitrary.size()))[0],
              5);
  }
}

TEST(SshAgentClientTest, AnOversizedReplyClosesTheClient) {
  // The first end goes to the client and the second to the fake agent's thread. The flags make
  // both non-blocking from the start.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
  std::thread fake([agentEnd = ends[1]] {
    // The fake's thread uses blocking calls, so it clears the flag on its own end. The two ends
    // carry separate flags, and the client's stays non-blocking.
    const int flags = ::fcntl(agentEnd, F_GETFL);
    ::fcntl(agentEnd, F_SETFL, flags & ~O_NONBLOCK);
    testing::receiveExactly(agentEnd, 5);                           // length 1, byte 11
    // Only the length is sent and no body follows, so the client has to refuse on the announced
    // size alone.
    testing::sendAll(agentEnd, std::string("\x00\x04\x93\xe0", 4)); // 300000
    testing::receiveExactly(agentEnd, 1);                           // until the client closes
    ::close(agentEnd);
  });
  SshAgentClient client(UniqueFd(ends[0]), "a socket pair");
  const auto failure = testing::failureOf<AgentFailure>(client.identities());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(), "The SSH agent sent a malformed reply.");
  EXPECT_EQ(failure->detail(), "length 300000");
  EXPECT_TRUE(client.closed());
  // A closed client fails the next request by itself; the fake has no answer left to give.
  EXPECT_EQ(testing::failureMessageOf<AgentFailure>(client.identities()),
            "The connection to the SSH agent is closed.");
  // The fake's last receive ends when the client closes its end, which the checks above have just
  // confirmed, so the join does not hang.
  fake.join();
}

std::int64_t fixedNow() { return 0; }

TEST(SshAgentSignInTest, AgentKeysSignIn) {
  testing::TempDir keys;
  testing::Sshd sshd;
  Agent agent;
  SshService service(fixedNow);
  SshConnectRequest request = testing::pinnedRequest(sshd);
  request.credentials.useAgent = true;
  // An agent that holds no keys gets a message of its own, since what helps is adding a key, not
  // changing the server.
  EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(request)),
            "The SSH agent on this device holds no keys. Add one with ssh-add, or choose a key "
            "from the vault.");
  const testing::TestKey stranger = testing::makeKey(keys, "stranger", "ed25519");
  agent.add(stranger);
  EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(request)),
            "The server refused every key in the SSH agent.");
  // The stranger's key stays in the agent, so each sign-in must get past a refused key to the one
  // the server knows.
  for (const char* type : {"ed25519", "rsa"}) {
    SCOPED_TRACE(type);
    const testing::TestKey key = testing::makeKey(keys, std::string("agent_") + type, type);
    agent.add(key);
    sshd.authorize(key.publicKey);
    auto connection = runUntilDone(service.connect(request));
    EXPECT_FALSE(connection->closed());
  }
}

TEST(SshAgentSignInTest, WithoutAnAgentAgentKeysCannotBeUsed) {
  testing::Sshd sshd;
  g_unsetenv("SSH_AUTH_SOCK");
  SshService service(fixedNow);
  SshConnectRequest request = testing::pinnedRequest(sshd);
  request.credentials.useAgent = true;
  const auto failure = testing::failureOf<SshFailure>(service.connect(request));
  ASSERT_TRUE(failure);
  // The message tells what to do within the app, while the detail keeps the agent client's own
  // sentence for the same failure.
  EXPECT_EQ(failure->message(),
            "No SSH agent is running on this device. Start one, or choose a key from the vault.");
  EXPECT_EQ(failure->detail(),
            "No SSH agent is running. Start ssh-agent and add a key with ssh-add.");
}

TEST(SshAgentSignInTest, ForwardingShowsTheLocalAgentsKeysOnTheHost) {
  testing::TempDir keys;
  testing::Sshd sshd;
  Agent agent;
  const testing::TestKey vaultKey = testing::makeKey(keys, "vault", "ed25519");
  // This key is in the agent alone and the host does not know it. Its fingerprint on the screen
  // can therefore come only through the forwarded agent.
  const testing::TestKey agentKey = testing::makeKey(keys, "in-the-agent", "ecdsa");
  sshd.authorize(vaultKey.publicKey);
  agent.add(agentKey);
  SshService service(fixedNow);
  SshConnectRequest request = testing::pinnedRequest(sshd);
  request.credentials.privateKey = SecretText(vaultKey.privateKey);
  request.options.forwardAgent = true;
  auto connection = runUntilDone(service.connect(request));
  auto shell = runUntilDone(connection->shell(200, 24, {}));
  std::string screen;
  shell->listen([&](std::string_view bytes) { screen.append(bytes); }, [] {});
  shell->write(
      "ssh-add -l; echo listed-$((1 + 1))\n"); // the echo of the line itself has no "listed-2"
  EXPECT_TRUE(testing::runLoopUntil([&] { return screen.find("listed-2") != std::string::npos; }));
  EXPECT_NE(screen.find(*fingerprintOfPublicKey(agentKey.publicKey)), std::string::npos) << screen;
  EXPECT_TRUE(connection->rejected().empty());
  // An agent runs on this device, so it serves the host and the vault key is not offered.
  EXPECT_FALSE(connection->forwardsVaultKey());
  // Every use of the agent on the host is a channel of its own; finished ones do not pile up.
  const auto openFiles = [] {
    // Iterating over the folder opens a descriptor of its own, which is counted too. It is part of
    // both counts, so it cancels out when they are compared.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = openFiles();
  shell->write("for i in 1 2 3 4 5 6; do ssh-add -l >/dev/null; done; exit\n");
  auto end = [](TerminalChannel& channel) -> Task<ChannelEnd> {
    co_return co_await channel.done();
  };
  runUntilDone(end(*shell));
  // Six uses of the agent ran in between. Two descriptors of slack allow for unrelated ones, but
  // one kept per use would go over.
  EXPECT_LE(openFiles(), before + 2);
}

// Without an agent on this device, the host's agent requests are answered in the app with the
// vault's key: the host lists it, and signs in onward with it.
TEST(SshAgentSignInTest, WithoutAnAgentTheAppServesTheVaultKeyToTheHost) {
  // Must be unset before the connects below, since with an agent running the vault key would not
  // be served.
  g_unsetenv("SSH_AUTH_SOCK");
  testing::TempDir keys;
  testing::Sshd sshd;
  SshService service(fixedNow);
  struct Case {
    std::string type, format, passphrase;
  };
  // Every kind of key, in both forms, with and without a passphrase.
  for (const Case& kind : {Case{"ed25519", "openssh", ""}, Case{"rsa", "openssh", "horse"},
                           Case{"ecdsa", "pem", ""}, Case{"rsa", "pem", "battery"}}) {
    SCOPED_TRACE(kind.type + " " + kind.format);
    const testing::TestKey key = testing::makeKey(keys, "vault-" + kind.type + "-" + kind.format,
                                                  kind.type, kind.format, kind.passphrase);
    sshd.authorize(key.publicKey);
    SshConnectRequest request = testing::pinnedRequest(sshd);
    request.credentials.privateKey = SecretText(key.privateKey);
    if (!kind.passphrase.empty()) request.credentials.passphrase = SecretText(kind.passphrase);
    request.options.forwardAgent = true;
    auto connection = runUntilDone(service.connect(request));
    auto shell = runUntilDone(connection->shell(200, 24, {}));
    std::string screen;
    shell->listen([&](std::string_view bytes) { screen.append(bytes); }, [] {});
    EXPECT_TRUE(connection->forwardsVaultKey());
    // From the host back to the same sshd, signing in with the forwarded agent alone; a git-style
    // signature with the same key is refused.
    shell->write("ssh-add -L > vault.pub; echo data > data.txt; "
                 "ssh-keygen -Y sign -n git -f vault.pub data.txt; echo sig-status-$?; "
                 "ssh-add -l; ssh -F /dev/null -o BatchMode=yes -o StrictHostKeyChecking=no "
                 "-o UserKnownHostsFile=/dev/null -o PreferredAuthentications=publickey -p " +
                 std::to_string(sshd.port()) + " " + sshd.user() +
                 "@127.0.0.1 'echo onward-$((2 + 2))'; exit\n");
    auto end = [](TerminalChannel& channel) -> Task<ChannelEnd> {
      co_return co_await channel.done();
    };
    // The shell ends with the exit at the end of its command line, so waiting for the channel
    // means all the output checked below has arrived.
    runUntilDone(end(*shell));
    EXPECT_NE(screen.find(*fingerprintOfPublicKey(key.publicKey)), std::string::npos) << screen;
    EXPECT_NE(screen.find("key from the Vesk vault"), std::string::npos) << screen;
    // The typed line holds "onward-$((2 + 2))", so "onward-4" cannot be its echo. It appears only
    // if the second sign-in worked and ran the command.
    EXPECT_NE(screen.find("onward-4"), std::string::npos) << screen;
    // A status of 0 would mean that ssh-keygen got its git signature from the vault key.
    EXPECT_EQ(screen.find("sig-status-0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("sig-status-"), std::string::npos) << screen;
  }
}

// The number printed after label on the screen ("label 12"), or -1.
long numberAfter(const std::string& screen, const std::string& label) {
  // The last match is taken, because the shell may show the label earlier when it echoes what was
  // typed.
  const std::size_t at = screen.rfind(label + " ");
  if (at == std::string::npos) return -1;
  // Skips the label and its space: for "answered 8" that is 8 characters and 1 more. Parsing stops
  // at the first character that is no digit, such as the line's end.
  return std::strtol(screen.c_str() + at + label.size() + 1, nullptr, 10);
}

// Runs a Python script on the host (this machine, through the shell) and waits for its last line.
std::string runOnHost(SshConnection& connection, const testing::TempDir& folder,
                      const std::string& name, const std::string& script) {
  const std::string path = folder.file(name);
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the shell starts Python on it.
  std::ofstream(path) << script << "print('finished', 1)\n";
  auto shell = runUntilDone(connection.shell(200, 24, {}));
  std::string screen;
  shell->listen([&](std::string_view bytes) { screen.append(bytes); }, [] {});
  shell->write("python3 " + path + "; exit\n");
  auto end = [](TerminalChannel& channel) -> Task<ChannelEnd> {
    co_return co_await channel.done();
  };
  runUntilDone(end(*shell), std::chrono::seconds(60));
  // The last line of the script prints this number, so a script that broke off early gives -1 here
  // and the screen is shown.
  EXPECT_EQ(numberAfter(screen, "finished"), 1) << screen;
  return screen;
}

// A host with agent forwarding can open only a few agent channels at once, and cannot make the
// app hold what it sends faster than the agent here takes it.
TEST(SshAgentSignInTest, AForwardingHostCannotExhaustTheApp) {
  testing::TempDir keys;
  testing::Sshd sshd;
  const testing::TestKey key = testing::makeKey(keys, "vault", "ed25519");
  sshd.authorize(key.publicKey);
  SshService service(fixedNow);
  SshConnectRequest request = testing::pinnedRequest(sshd);
  request.credentials.privateKey = SecretText(key.privateKey);
  request.options.forwardAgent = true;
  {
    g_unsetenv("SSH_AUTH_SOCK"); // served by the in-app agent
    auto connection = runUntilDone(service.connect(request));
    // The script keeps all 20 sockets in a list, so earlier channels stay open while later ones
    // are asked for. A socket counts as answered when the first 5 bytes of a reply arrive, which
    // are the length and the type. A refused one closes or runs into the 3-second timeout.
    const std::string screen = runOnHost(*connection, keys, "many.py", R"(
import os, socket
held, answered = [], 0
for i in range(20):
    s = socket.socket(socket.AF_UNIX)
    s.connect(os.environ['SSH_AUTH_SOCK'])
    s.settimeout(3)
    try:
        # a refused channel may close before the request is even sent
        s.sendall(b'\0\0\0\1\x0b')
        answered += len(s.recv(5)) == 5
    except OSError:
        pass
    held.append(s)
print('answered', answered)
)");
    // Eight of the 20 are served at the same time, so the other 12 must be turned away.
    EXPECT_EQ(numberAfter(screen, "answered"), 8) << screen;
  }
  {
    // An agent that takes nothing for two seconds, then everything.
    std::atomic<std::size_t> received = 0;
    // The handler starts with a two-second silence. The script below measures within its first 1.5
    // seconds, so what it gets rid of by then is held in buffers along the way.
    testing::ScriptedAgent slow([&](int client) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      char buffer[65536];
      // The loop ends when the connection closes or fails, both of which make recv return 0 or
      // less.
      for (ssize_t got; (got = ::recv(client, buffer, sizeof buffer, 0)) > 0;) received += got;
    });
    g_setenv("SSH_AUTH_SOCK", slow.path().c_str(), TRUE);
    auto connection = runUntilDone(service.connect(request));
    // The script first pushes without blocking and prints how many whole MiB went out, the bytes
    // shifted right by 20. It then switches to blocking and sends the rest, up to exactly 64 MiB.
    const std::string screen = runOnHost(*connection, keys, "push.py", R"(
import os, socket, time
s = socket.socket(socket.AF_UNIX)
s.connect(os.environ['SSH_AUTH_SOCK'])
s.setblocking(False)
sent, chunk, end = 0, b'x' * 65536, time.time() + 1.5
while time.time() < end:
    try:
        sent += s.send(chunk)
    except BlockingIOError:
        time.sleep(0.01)
print('early', sent >> 20)
s.setblocking(True)
while sent < 64 << 20:
    sent += s.send(chunk[:(64 << 20) - sent])
s.close()
)");
    // Socket buffers, the channel's window and the relay's bound, not all the host had.
    EXPECT_LT(numberAfter(screen, "early"), 32) << screen;
    // Holding the host back must delay its data, not lose it: all 67108864 bytes have to reach the
    // agent in the end.
    EXPECT_TRUE(testing::runLoopUntil([&] { return received == 64u << 20; }));
  }
}

TEST(SshAgentSignInTest, AnAgentThatSignsRsaWithSha1IsTooOld) {
  testing::TempDir keys;
  testing::Sshd sshd;
  Agent agent;
  const testing::TestKey rsa = testing::makeKey(keys, "rsa", "rsa");
  agent.add(rsa);
  sshd.authorize(rsa.publicKey);
  // Built after the real agent, so the environment now points at the go-between. Keys are still
  // added to the real agent directly.
  OldAgent old(agent.path());

  auto client = runUntilDone(SshAgentClient::connect());
  const std::vector<AgentKeyPair> pairs = runUntilDone(agentKeyPairs(*client));
  ASSERT_EQ(pairs.size(), 1u);
  // The pair offers rsa-sha2-512 for an RSA key from the start; what the agent really signs with
  // shows only in its answer.
  EXPECT_EQ(pairs[0].type(), "rsa-sha2-512");
  EXPECT_EQ(pairs[0].text(),
            "AgentKeyPair(rsa-sha2-512 " + *fingerprintOfPublicKey(rsa.publicKey) + ")");
  // The synchronous call throws, and the signature is asked for through signAsync instead, as on
  // the next line.
  EXPECT_THROW(pairs[0].sign(std::vector<std::uint8_t>{1}), AgentFailure);
  const auto signing = testing::failureOf<AgentFailure>(pairs[0].signAsync({'h', 'i'}));
  ASSERT_TRUE(signing);
  EXPECT_EQ(signing->message(), "The SSH agent is too old to sign with SHA-2. Update it.");
  EXPECT_EQ(signing->detail(), "asked for rsa-sha2-512, got ssh-rsa");

  // Signing in, the server refuses the SHA-1 signature, and the failure says why.
  SshService service(fixedNow);
  SshConnectRequest request = testing::pinnedRequest(sshd);
  request.credentials.useAgent = true;
  const auto signIn = testing::failureOf<SshFailure>(service.connect(request));
  ASSERT_TRUE(signIn);
  // The same message as from signing directly must come through, not the general one about a
  // server that refused every key.
  EXPECT_EQ(signIn->message(), "The SSH agent is too old to sign with SHA-2. Update it.");
  EXPECT_EQ(signIn->detail(), "asked for rsa-sha2-512, got ssh-rsa");
  // Another key of the same agent still signs in.
  const testing::TestKey ed25519 = testing::makeKey(keys, "ed", "ed25519");
  // The RSA key stays in the agent and still fails, so this sign-in succeeds only if that failure
  // does not end the attempt.
  agent.add(ed25519);
  sshd.authorize(ed25519.publicKey);
  EXPECT_FALSE(runUntilDone(service.connect(request))->closed());
}

} // namespace
} // namespace vesk
