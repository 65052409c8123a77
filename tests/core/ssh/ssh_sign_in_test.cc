// Sign-in behaviours OpenSSH's sshd cannot be told to show, against a scripted libssh server:
// keyboard-interactive questions, a stalled sign-in, password sign-in, stderr between stdout,
// a refused terminal.
#include "app/core/failure.h"
#include "app/core/ssh/ssh_service.h"
#include "tests/support/run_loop.h"
#include "tests/support/scripted_ssh_server.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/sshd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace vesk {
namespace {

using testing::runUntilDone;
using testing::ServerSide;

std::int64_t fixedNow() { return 1'700'000'000'000; }

// What the script saw, read by the test once the client is done.
struct Seen {
  // The script blocks on the server's side while the test runs the client, so the two are on
  // different threads and share answers.
  std::mutex lock;
  // One entry per round of questions, holding one text per question. A round without questions is
  // an empty entry, not a missing one.
  std::vector<std::vector<std::string>> answers;
  void add(std::vector<std::string> round) {
    std::lock_guard guard(lock);
    answers.push_back(std::move(round));
  }
  // Returns a copy made under the lock, so the test can compare it without holding the lock.
  std::vector<std::vector<std::string>> all() {
    std::lock_guard guard(lock);
    return answers;
  }
};

struct Prompts {
  std::vector<AuthPrompt> asked;
  // Given back in full for each prompt, however many questions it has. This lets a test answer
  // with the wrong number of texts.
  std::vector<std::string> reply;
};

// The password is set in every request. Passing null for prompts leaves the prompter unset, which
// stands for nobody being there to ask; otherwise prompts must outlive the connect.
SshConnectRequest requestFor(const testing::ScriptedSshServer& server, Prompts* prompts) {
  SshConnectRequest request = testing::pinnedRequest(server.port(), "ada", server.fingerprint());
  request.credentials.password = SecretText("secret");
  if (prompts) {
    request.prompter =
        [prompts](AuthPrompt prompt) -> Task<std::optional<std::vector<SecretText>>> {
      prompts->asked.push_back(prompt);
      std::vector<SecretText> answers;
      for (const std::string& text : prompts->reply) answers.emplace_back(text);
      co_return answers;
    };
  }
  return request;
}

void succeed(ssh_message message) {
  // The 0 means that sign-in is complete; another value would tell the client that a further
  // method is still needed. The message is freed here, so callers must not use it afterwards.
  ssh_message_auth_reply_success(message, 0);
  ssh_message_free(message);
}

TEST(SshSignInTest, ALonePasswordQuestionIsAnsweredOnceThenThePersonIsAsked) {
  Seen seen;
  testing::ScriptedSshServer server([&seen](ServerSide& side) {
    ssh_message request = side.nextSignIn(SSH_AUTH_METHOD_INTERACTIVE);
    // The question is hidden and stands alone, so the stored password answers it without the
    // prompter being called.
    if (auto first = side.ask(request, {{"Password: ", false}})) seen.add(*first);
    // Asking again means the stored password did not settle it. Sending it once more could go on
    // forever, so this round goes to the person although it also asks for a password.
    if (auto second = side.ask(side.response(), {{"PASSWORD again: ", false}})) seen.add(*second);
    succeed(side.response());
  });
  Prompts prompts{.reply = {"from the person"}};
  SshService service(fixedNow);
  auto connection = runUntilDone(service.connect(requestFor(server, &prompts)));
  EXPECT_EQ(seen.all(), (std::vector<std::vector<std::string>>{{"secret"}, {"from the person"}}));
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].name, "scripted");
  EXPECT_EQ(prompts.asked[0].instruction, "answer, please");
  ASSERT_EQ(prompts.asked[0].prompts.size(), 1u);
  EXPECT_EQ(prompts.asked[0].prompts[0].text, "PASSWORD again: ");
  EXPECT_FALSE(prompts.asked[0].prompts[0].echo);
}

TEST(SshSignInTest, ARoundWithoutQuestionsGetsAnEmptyAnswer) {
  Seen seen;
  testing::ScriptedSshServer server([&seen](ServerSide& side) {
    ssh_message request = side.nextSignIn(SSH_AUTH_METHOD_INTERACTIVE);
    // Keyboard-interactive allows a round with no questions, but the server still waits for a
    // response. A client that skipped it would leave the sign-in hanging.
    if (auto empty = side.ask(request, {})) seen.add(*empty);
    // This question is shown as typed and does not ask for a password, so the stored one is not
    // used for it.
    if (auto code = side.ask(side.response(), {{"Code: ", true}})) seen.add(*code);
    succeed(side.response());
  });
  Prompts prompts{.reply = {"123456"}};
  SshService service(fixedNow);
  runUntilDone(service.connect(requestFor(server, &prompts)));
  EXPECT_EQ(seen.all(), (std::vector<std::vector<std::string>>{{}, {"123456"}}));
  ASSERT_EQ(prompts.asked.size(), 1u); // the empty round never reached the person
  EXPECT_TRUE(prompts.asked[0].prompts[0].echo);
}

TEST(SshSignInTest, AnswersThatDoNotMatchTheQuestionsEndTheSignIn) {
  testing::ScriptedSshServer server([](ServerSide& side) {
    side.ask(side.nextSignIn(SSH_AUTH_METHOD_INTERACTIVE), {{"Code: ", true}});
  });
  // Two answers to one question. The protocol wants exactly one per question, so the sign-in ends
  // with a failure.
  Prompts prompts{.reply = {"one", "two"}};
  SshService service(fixedNow);
  EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(requestFor(server, &prompts))),
            "The connection failed.");
}

TEST(SshSignInTest, WithoutSomeoneToAskQuestionsAreGivenUp) {
  testing::ScriptedSshServer server([](ServerSide& side) {
    side.ask(side.nextSignIn(SSH_AUTH_METHOD_INTERACTIVE), {{"Code: ", true}});
  });
  SshService service(fixedNow);
  // The stored password does not fit a question for a code, and without a prompter nobody can
  // answer it. The message speaks only of a password because the request holds no key.
  EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(requestFor(server, nullptr))),
            "The server refused that password.");
}

TEST(SshSignInTest, AServerThatNeverFinishesSignInRunsOutOfTime) {
  testing::ScriptedSshServer server([](ServerSide& side) {
    while (ssh_message request = side.next()) ssh_message_free(request); // never answered
  });
  // The limit is shortened to 800 ms to keep the test quick. The 5 s allowed below leave room for
  // a slow machine and still show that the limit ended the wait.
  SshService service(fixedNow, SshLimits{.signIn = std::chrono::milliseconds(800)});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(testing::failureMessageOf<SshFailure>(service.connect(requestFor(server, nullptr))),
            "The server stopped responding during sign in.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Peers that fail before any host key was shown: nothing was refused, so nothing may say so.
TEST(SshSignInTest, AFailureBeforeTheHostKeyIsAConnectionFailureWithItsDetail) {
  const std::vector<std::function<void(int)>> peers{
      [](int fd) { testing::sendAll(fd, "HTTP/1.1 400 Bad Request\r\n\r\n"); },
      [](int) {},  // closes at once
      [](int fd) { // a banner, then garbage in place of the key exchange
        testing::sendAll(fd, "SSH-2.0-Fake\r\n");
        // SSH packets begin with a four-byte length. These bytes read as 4294967295, which no
        // client accepts, so the exchange fails after a valid banner.
        testing::sendAll(fd, std::string(64, '\xff'));
      },
  };
  for (const auto& script : peers) {
    testing::ScriptedTcpServer peer(script);
    bool asked = false;
    SshConnectRequest request = testing::pinnedRequest(peer.port(), "ada", "SHA256:none");
    // Replaces the callback to note whether a key was ever presented. The pinned fingerprint
    // belongs to no real key, so a peer that got that far would have raised the question.
    request.askHostKey = [&asked](HostKeyPrompt) -> Task<bool> {
      asked = true;
      co_return true;
    };
    SshService service(fixedNow);
    const std::optional<SshFailure> failure =
        testing::failureOf<SshFailure>(service.connect(std::move(request)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "The connection failed.");
    // The message is the same for all three peers, so the detail is the only place that can say
    // what went wrong.
    EXPECT_FALSE(failure->detail().empty());
    EXPECT_FALSE(asked);
  }
}

// Signs in by password, then serves one session channel: terminal, then shell.
void servePasswordAndShell(ServerSide& side, bool refuseTerminal, Seen& seen) {
  ssh_message request = side.nextSignIn(SSH_AUTH_METHOD_PASSWORD);
  if (!request) return;
  seen.add({ServerSide::passwordOf(request)});
  succeed(request);
  ssh_channel channel = side.acceptSession();
  if (!channel) return;
  while (ssh_message message = side.nextChannelRequest()) {
    const int kind = ssh_message_subtype(message);
    // The default reply refuses the request. The loop goes on, so the client learns of the refusal
    // from the reply and not from a closed channel.
    if (kind == SSH_CHANNEL_REQUEST_PTY && refuseTerminal) {
      ssh_message_reply_default(message);
      ssh_message_free(message);
      continue;
    }
    ssh_message_channel_request_reply_success(message);
    ssh_message_free(message);
    // Requests before the shell, such as the terminal, are accepted and the loop waits for the
    // next one. Output starts only once the shell is requested.
    if (kind != SSH_CHANNEL_REQUEST_SHELL) continue;
    for (const auto& [text, toStderr] : std::vector<std::pair<std::string, bool>>{
             {"one ", false}, {"two ", true}, {"three ", false}, {"four", true}}) {
      if (toStderr) {
        ssh_channel_write_stderr(channel, text.data(), static_cast<uint32_t>(text.size()));
      } else {
        ssh_channel_write(channel, text.data(), static_cast<uint32_t>(text.size()));
      }
      // The pause lets each piece reach the client by itself. Sent in one burst, pieces of both
      // streams could be waiting together and the test would say little about their order.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The order matters: nothing can be sent on a channel after its close, so the exit status has
    // to go first.
    ssh_channel_request_send_exit_status(channel, 7);
    ssh_channel_send_eof(channel);
    ssh_channel_close(channel);
    return;
  }
}

TEST(SshSignInTest, PasswordSignInAndOutputOfBothStreamsInOrder) {
  Seen seen;
  testing::ScriptedSshServer server(
      [&seen](ServerSide& side) { servePasswordAndShell(side, false, seen); });
  SshService service(fixedNow);
  auto connection = runUntilDone(service.connect(requestFor(server, nullptr)));
  auto shell = runUntilDone(connection->shell(80, 24, {}));
  std::string screen;
  shell->listen([&](std::string_view bytes) { screen.append(bytes); }, [] {});
  // The lambda is kept in a variable so that it is still alive while its coroutine runs, and the
  // shell it refers to lives as long.
  auto end = [](TerminalChannel& channel) -> Task<ChannelEnd> {
    co_return co_await channel.done();
  };
  EXPECT_EQ(runUntilDone(end(*shell)), (ChannelEnd{.clean = true, .exitCode = 7}));
  // Both streams reach the one listener in the order they were sent, with nothing to mark which
  // text came from stderr.
  EXPECT_EQ(screen, "one two three four");
  EXPECT_EQ(seen.all(), (std::vector<std::vector<std::string>>{{"secret"}}));
}

TEST(SshSignInTest, ARefusedTerminalIsReported) {
  Seen seen;
  testing::ScriptedSshServer server(
      [&seen](ServerSide& side) { servePasswordAndShell(side, true, seen); });
  SshService service(fixedNow);
  auto connection = runUntilDone(service.connect(requestFor(server, nullptr)));
  try {
    runUntilDone(connection->shell(80, 24, {}));
    // Without this line the test would pass when shell() does not throw, since the only check is
    // in the catch block.
    ADD_FAILURE() << "the shell started";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "Failed to start pty");
  }
}

} // namespace
} // namespace vesk
