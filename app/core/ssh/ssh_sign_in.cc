#include "app/core/ssh/ssh_sign_in.h"

#include "app/core/async/with_timeout.h"
#include "app/core/async/worker.h"
#include "app/core/failure.h"
#include "app/core/ssh/agent_sign_in_relay.h"
#include "app/core/ssh/ssh_keys.h"

#include <glib.h>

namespace vesk {
namespace {

constexpr char kHostKeyNotAccepted[] =
    "The connection stopped because the host key was not accepted.";

// One sign-in attempt; the state its failures are judged by.
class Attempt {
public:
  Attempt(std::shared_ptr<SshSession> session, const SignInRequest& request)
      : m_session(std::move(session)), m_request(request) {}

  Task<void> run() {
    co_await handshake();
    co_await checkHostKey();
    co_await authenticate();
  }

private:
  ssh_session raw() const { return m_session->get(); }

  // A libssh call failed: which sentence that is depends on how far the attempt got. Before a
  // host key was accepted this is a peer that is not SSH, a reset or a failed key exchange,
  // never a refused key (that is said where the refusal happens).
  [[noreturn]] void failed() const {
    const std::string detail = ssh_get_error(raw());
    if (m_hostKeyAccepted && !ssh_is_connected(raw())) {
      throw SshFailure("The connection closed during sign in.", detail);
    }
    throw SshFailure("The connection failed.", detail);
  }

  Task<void> handshake() {
    int result;
    while ((result = ssh_connect(raw())) == SSH_AGAIN) co_await m_session->awaitSocket();
    if (result != SSH_OK) failed();
  }

  Task<void> checkHostKey() {
    ssh_key presented = nullptr;
    if (ssh_get_server_publickey(raw(), &presented) != SSH_OK) failed();
    const SshKey key(presented);
    const std::string keyType = ssh_key_type_to_char(ssh_key_type(key.get()));
    const std::string fingerprint = fingerprintOfBlob(publicKeyBlob(key.get()));
    const HostKeyCheck& check = *m_request.hostKeys;
    const HostKeyVerdict verdict =
        judgeHostKey(check.knownHosts, m_request.host, m_request.port, fingerprint);
    if (verdict != HostKeyVerdict::trusted) {
      HostKeyPrompt prompt{.host = m_request.host,
                           .port = m_request.port,
                           .keyType = keyType,
                           .fingerprint = fingerprint,
                           .verdict = verdict};
      if (verdict == HostKeyVerdict::changed) {
        prompt.previous = check.knownHosts.at(KnownHostPayload::keyFor(m_request.host, m_request.port));
      }
      const bool trusted = co_await check.ask(std::move(prompt));
      if (!trusted) throw SshFailure(kHostKeyNotAccepted);
      KnownHostPayload pin{.hostname = m_request.host,
                           .port = m_request.port,
                           .keyType = keyType,
                           .fingerprint = fingerprint,
                           .firstSeenAt = check.now()};
      co_await check.pin(std::move(pin));
    }
    m_hostKeyAccepted = true;
  }

  // Answers SSH_AUTH_SUCCESS, SSH_AUTH_DENIED or SSH_AUTH_PARTIAL; raises on errors.
  template <typename Call> Task<int> authStep(Call call) {
    int result;
    while ((result = call()) == SSH_AUTH_AGAIN) co_await m_session->awaitSocket();
    if (result == SSH_AUTH_ERROR) failed();
    co_return result;
  }

  // Signing in with the agent's keys. libssh asks the agent for its keys and signatures with
  // blocking reads inside ssh_userauth_agent (an agent may wait for a confirmation or a touch),
  // so each call runs on a thread of its own, holding the session (nothing else touches it before
  // sign-in ends) and handing it back to be released on the loop. When the sign-in runs out of
  // time, the attempt's relay goes, which ends a call still waiting for the agent.
  Task<int> agentStep() {
    int result;
    while (true) {
      auto call = [session = m_session]() mutable {
        const int answer = ssh_userauth_agent(session->get(), nullptr);
        return std::make_pair(answer, std::move(session));
      };
      const std::pair<int, std::shared_ptr<SshSession>> answered =
          co_await onWorkerThread(std::move(call));
      result = answered.first;
      if (result != SSH_AUTH_AGAIN) break;
      co_await m_session->awaitSocket();
    }
    if (result == SSH_AUTH_ERROR) failed();
    co_return result;
  }

  Task<void> authenticate() {
    auto none = [this] { return ssh_userauth_none(raw(), nullptr); };
    if (co_await authStep(none) == SSH_AUTH_SUCCESS) co_return;
    for (const SshKey& key : *m_request.keys) {
      if (!(methods() & SSH_AUTH_METHOD_PUBLICKEY)) break;
      ssh_key pair = key.get();
      auto offer = [this, pair] { return ssh_userauth_publickey(raw(), nullptr, pair); };
      if (co_await authStep(offer) == SSH_AUTH_SUCCESS) co_return;
    }
    if (m_request.agentSocket && (methods() & SSH_AUTH_METHOD_PUBLICKEY)) {
      m_agentRelay = std::make_unique<AgentSignInRelay>(*m_request.agentSocket);
      ssh_set_agent_socket(raw(), m_agentRelay->takeLibsshEnd());
      if (co_await agentStep() == SSH_AUTH_SUCCESS) co_return;
    }
    const std::optional<SecretText>& password = m_request.credentials.password;
    if (password && (methods() & SSH_AUTH_METHOD_PASSWORD)) {
      const SecretBuffer text = SecretBuffer::cString(password->view());
      const char* secret = text.c_str();
      auto send = [this, secret] { return ssh_userauth_password(raw(), nullptr, secret); };
      if (co_await authStep(send) == SSH_AUTH_SUCCESS) co_return;
    }
    if ((methods() & SSH_AUTH_METHOD_INTERACTIVE) && co_await keyboardInteractive()) co_return;
    failIfAgentTooOld();
    throw SshFailure(refusedMessage(), ssh_get_error(raw()));
  }

  // An agent that signed an RSA key with SHA-1 explains a refusal.
  void failIfAgentTooOld() const {
    if (!m_agentRelay) return;
    if (const std::optional<AgentFailure> tooOld = m_agentRelay->tooOld()) {
      throw SshFailure(tooOld->message(), tooOld->detail());
    }
  }

  int methods() const { return ssh_userauth_list(raw(), nullptr); }

  std::string refusedMessage() const {
    if (m_request.credentials.useAgent) return "The server refused every key in the SSH agent.";
    if (!m_request.keys->empty()) return "The server refused that key and password.";
    return "The server refused that password.";
  }

  // True when signed in; false when this way was refused or given up.
  Task<bool> keyboardInteractive() {
    while (true) {
      int result;
      while ((result = ssh_userauth_kbdint(raw(), nullptr, nullptr)) == SSH_AUTH_AGAIN) {
        co_await m_session->awaitSocket();
      }
      if (result == SSH_AUTH_SUCCESS) co_return true;
      if (result == SSH_AUTH_DENIED || result == SSH_AUTH_PARTIAL) co_return false;
      if (result != SSH_AUTH_INFO) failed();
      std::optional<std::vector<SecretText>> answers = co_await answersTo(currentQuestion());
      if (!answers) co_return false;
      for (std::size_t i = 0; i < answers->size(); ++i) {
        const SecretBuffer answer = SecretBuffer::cString((*answers)[i].view());
        ssh_userauth_kbdint_setanswer(raw(), static_cast<unsigned>(i), answer.c_str());
      }
    }
  }

  AuthPrompt currentQuestion() const {
    AuthPrompt question{.name = ssh_userauth_kbdint_getname(raw()),
                        .instruction = ssh_userauth_kbdint_getinstruction(raw())};
    const int count = ssh_userauth_kbdint_getnprompts(raw());
    for (int i = 0; i < count; ++i) {
      char echo = 0;
      const char* text = ssh_userauth_kbdint_getprompt(raw(), static_cast<unsigned>(i), &echo);
      question.prompts.push_back({.echo = echo != 0, .text = text ? text : ""});
    }
    return question;
  }

  // The answers to one round of questions: none for none, the password once for a lone hidden
  // password question, else the person's.
  Task<std::optional<std::vector<SecretText>>> answersTo(AuthPrompt question) {
    if (question.prompts.empty()) co_return std::vector<SecretText>();
    const std::optional<SecretText>& password = m_request.credentials.password;
    if (!m_passwordUsed && password && !password->empty() && question.prompts.size() == 1 &&
        !question.prompts[0].echo && isPasswordQuestion(question.prompts[0].text)) {
      m_passwordUsed = true;
      co_return std::vector<SecretText>{*password};
    }
    if (!m_request.prompter) co_return std::nullopt;
    const std::size_t wanted = question.prompts.size();
    std::optional<std::vector<SecretText>> answers = co_await m_request.prompter(std::move(question));
    if (answers && answers->size() != wanted) {
      throw SshFailure("The connection failed.",
                       "The answers did not match the server's questions one for one.");
    }
    co_return answers;
  }

  static bool isPasswordQuestion(const std::string& text) {
    gchar* lower = g_utf8_strdown(text.c_str(), -1);
    const bool found = std::string_view(lower).find("password") != std::string_view::npos;
    g_free(lower);
    return found;
  }

  std::shared_ptr<SshSession> m_session;
  const SignInRequest& m_request;
  bool m_hostKeyAccepted = false;
  bool m_passwordUsed = false;
  std::unique_ptr<AgentSignInRelay> m_agentRelay;
};

Task<std::shared_ptr<SshSession>> attempt(UniqueFd socket, const SignInRequest& request) {
  std::shared_ptr<SshSession> session = SshSession::over(
      std::move(socket), request.host, request.port, request.credentials.username);
  Attempt steps(session, request);
  co_await steps.run();
  co_return session;
}

} // namespace

HostKeyVerdict judgeHostKey(const KnownHosts& knownHosts, const std::string& host, int port,
                            const std::string& fingerprint) {
  const auto pinned = knownHosts.find(KnownHostPayload::keyFor(host, port));
  if (pinned == knownHosts.end()) return HostKeyVerdict::unknown;
  return pinned->second.fingerprint == fingerprint ? HostKeyVerdict::trusted
                                                   : HostKeyVerdict::changed;
}

Task<std::shared_ptr<SshSession>> signIn(UniqueFd socket, SignInRequest request) {
  try {
    co_return co_await withTimeout(attempt(std::move(socket), request), request.limit);
  } catch (const TimeoutError&) {
    throw SshFailure("The server stopped responding during sign in.");
  }
}

} // namespace vesk
