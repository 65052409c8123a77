/*
 * Delivers sign-up codes, either to standard output and a file or through an SMTP relay. For SMTP,
 * send() puts the mail in a bounded queue and returns; a worker thread takes mails out in order
 * and runs one SmtpConversation for each. True from send() therefore means accepted, not
 * delivered: a later failure is logged and that mail is dropped without another try. The queue and
 * its flags are shared between the threads under m_mutex.
 */
#include "server/code_delivery.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vesk::sync {
namespace {

// Limits a single wait on the socket, not the exchange as a whole.
constexpr guint kSmtpTimeoutSeconds = 30;

class LocalDelivery : public CodeDelivery {
public:
  explicit LocalDelivery(std::optional<std::string> file) : m_file(std::move(file)) {}

  bool send(const CodeMail& mail) override {
    if (mail.code.empty()) {
      std::printf("%s already has an account; no code was sent.\n", mail.email.c_str());
    } else {
      std::printf("Code for %s: %s\n", mail.email.c_str(), mail.code.c_str());
    }
    // Shows the code at once even when standard output is a pipe, which is buffered in blocks.
    std::fflush(stdout);
    if (m_file) {
      std::ofstream out(*m_file, std::ios::app);
      const nlohmann::json line =
          mail.code.empty() ? nlohmann::json{{"email", mail.email}, {"account_exists", true}}
                            : nlohmann::json{{"email", mail.email}, {"code", mail.code}};
      out << line.dump() << '\n';
      if (!out) g_warning("The code for an e-mail address could not be written to the codes file.");
    }
    return true;
  }

private:
  std::optional<std::string> m_file;
};

// One SMTP exchange on blocking sockets; runs on a thread of its own.
class SmtpConversation {
public:
  // Connects before it returns, blocking the calling thread. The destructor does not run when a
  // constructor throws, so what is held here is released before each throw.
  SmtpConversation(const std::string& url, GCancellable* cancellable) : m_cancellable(cancellable) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri || g_strcmp0(g_uri_get_scheme(uri), "smtp") != 0 || !g_uri_get_host(uri)) {
      if (uri) g_uri_unref(uri);
      throw std::runtime_error("the SMTP address is not an smtp:// URL");
    }
    // A URL without a port gives -1, which becomes 25.
    const int port = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 25;
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, kSmtpTimeoutSeconds); // for the connection's I/O too
    GError* error = nullptr;
    m_connection = g_socket_client_connect_to_host(
        client, g_uri_get_host(uri), static_cast<guint16>(port), m_cancellable, &error);
    g_object_unref(client);
    g_uri_unref(uri);
    if (!m_connection) throwError(error);
    m_input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(m_connection)));
    g_data_input_stream_set_newline_type(m_input, G_DATA_STREAM_NEWLINE_TYPE_CR_LF);
    // Borrowed from the connection, so the destructor does not release it.
    m_output = g_io_stream_get_output_stream(G_IO_STREAM(m_connection));
  }
  ~SmtpConversation() {
    if (m_input) g_object_unref(m_input);
    if (m_connection) g_object_unref(m_connection);
  }

  // Reads a reply (all its lines) and checks its code class.
  void expect(char codeClass) {
    std::string line;
    do {
      GError* error = nullptr;
      char* raw = g_data_input_stream_read_line(m_input, nullptr, m_cancellable, &error);
      if (!raw) {
        if (error) throwError(error);
        throw std::runtime_error("the SMTP server closed the connection");
      }
      line = raw;
      g_free(raw);
    } while (line.size() > 3 && line[3] == '-');
    if (line.empty() || line[0] != codeClass) {
      throw std::runtime_error("the SMTP server answered: " + line);
    }
  }

  // Adds the line ending itself and blocks until the whole line is written.
  void say(const std::string& text) {
    const std::string line = text + "\r\n";
    GError* error = nullptr;
    if (!g_output_stream_write_all(m_output, line.data(), line.size(), nullptr, m_cancellable,
                                   &error)) {
      throwError(error);
    }
  }

private:
  // The error must be set. Its text is copied before the error that owns it is freed.
  [[noreturn]] static void throwError(GError* error) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }

  GCancellable* m_cancellable;
  GSocketConnection* m_connection = nullptr;
  GDataInputStream* m_input = nullptr;
  GOutputStream* m_output = nullptr;
};

// Runs in lockstep: each command up to the message's end waits for its reply, and an unexpected
// one throws and abandons the mail. Replies starting with 2 mean done.
void sendMail(const std::string& url, const std::string& sender, const CodeMail& mail,
              GCancellable* cancellable) {
  SmtpConversation smtp(url, cancellable);
  smtp.expect('2');
  smtp.say("HELO vesk-sync");
  smtp.expect('2');
  smtp.say("MAIL FROM:<" + sender + ">");
  smtp.expect('2');
  smtp.say("RCPT TO:<" + mail.email + ">");
  smtp.expect('2');
  smtp.say("DATA");
  // A reply starting with 3 asks for the message itself; the lines that follow get no replies
  // until the closing dot.
  smtp.expect('3');
  smtp.say("From: Vesk <" + sender + ">");
  smtp.say("To: <" + mail.email + ">");
  if (mail.code.empty()) {
    smtp.say("Subject: Your Vesk account");
    smtp.say("Content-Type: text/plain; charset=utf-8");
    // The empty line ends the headers; what follows is the text.
    smtp.say("");
    smtp.say("Someone asked for a code to create a Vesk account with this address, which "
             "already has one. Sign in with it instead.");
  } else {
    smtp.say("Subject: Your Vesk code is " + mail.code);
    smtp.say("Content-Type: text/plain; charset=utf-8");
    smtp.say("");
    smtp.say("Your Vesk code is " + mail.code + ". It stays valid for 10 minutes.");
  }
  smtp.say("If you did not ask for it, you can ignore this message.");
  // A dot alone on its line ends the message. The reply to it tells whether the server took the
  // mail.
  smtp.say(".");
  smtp.expect('2');
  // The answer to this is not awaited, since the mail has been accepted by then.
  smtp.say("QUIT");
}

class SmtpDelivery : public CodeDelivery {
public:
  SmtpDelivery(std::string url, std::string sender)
      : m_url(std::move(url)), m_sender(std::move(sender)), m_cancellable(g_cancellable_new()),
        m_worker([this] { sendQueued(); }) {}

  ~SmtpDelivery() override {
    {
      const std::lock_guard lock(m_mutex);
      // Set under the lock, so that the worker cannot check its condition, miss the change and
      // then sleep through the notification.
      m_stopping = true;
    }
    m_ready.notify_one();
    g_cancellable_cancel(m_cancellable); // ends an exchange under way at once
    // The worker uses the members, so it must have ended before they are destroyed. Mails still
    // queued are dropped.
    m_worker.join();
    g_object_unref(m_cancellable);
  }

  bool send(const CodeMail& mail) override {
    {
      const std::lock_guard lock(m_mutex);
      // The mail being sent has already left the queue: with a limit of 100, 100 can wait beside
      // it.
      if (m_queue.size() >= kMaxQueuedMails) {
        if (!m_full) g_warning("The e-mail queue is full; codes are not sent until it drains.");
        m_full = true;
        return false;
      }
      m_full = false;
      m_queue.push_back(mail);
    }
    m_ready.notify_one();
    return true;
  }

private:
  void sendQueued() {
    while (true) {
      CodeMail mail;
      {
        std::unique_lock lock(m_mutex);
        // The condition is checked under the lock and again after each wake-up, so spurious ones
        // do no harm.
        m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Checked before the queue, so stopping does not wait for the remaining mails.
        if (m_stopping) return;
        mail = std::move(m_queue.front());
        m_queue.pop_front();
      }
      // Runs without the lock, so send() does not wait for the network. An exception leaving the
      // thread would end the program, hence the catch.
      try {
        sendMail(m_url, m_sender, mail, m_cancellable);
      } catch (const std::exception& failure) {
        g_warning("An e-mail code could not be sent: %s", failure.what());
      }
    }
  }

  std::string m_url;
  std::string m_sender;
  // Shared by all exchanges and cancelled once, at destruction.
  GCancellable* m_cancellable;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<CodeMail> m_queue;
  bool m_stopping = false;
  bool m_full = false;  // said once until the queue takes a mail again
  std::thread m_worker; // last: it starts at once and uses all of the above
};

} // namespace

std::unique_ptr<CodeDelivery> localDelivery(std::optional<std::string> file) {
  return std::make_unique<LocalDelivery>(std::move(file));
}

// Starts the worker but connects to nothing yet: the URL is parsed anew for each mail, so a
// malformed one shows up as a warning when a mail is sent.
std::unique_ptr<CodeDelivery> smtpDelivery(std::string url, std::string sender) {
  return std::make_unique<SmtpDelivery>(std::move(url), std::move(sender));
}

} // namespace vesk::sync
