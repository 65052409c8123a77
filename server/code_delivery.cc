#include "server/code_delivery.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vesk::sync {
namespace {

class LocalDelivery : public CodeDelivery {
public:
  explicit LocalDelivery(std::optional<std::string> file) : m_file(std::move(file)) {}

  void send(const std::string& email, const std::string& code) override {
    std::printf("Code for %s: %s\n", email.c_str(), code.c_str());
    std::fflush(stdout);
    if (m_file) {
      std::ofstream out(*m_file, std::ios::app);
      out << nlohmann::json{{"email", email}, {"code", code}}.dump() << '\n';
      if (!out) g_warning("The code for an e-mail address could not be written to the codes file.");
    }
  }

private:
  std::optional<std::string> m_file;
};

// One SMTP exchange on blocking sockets; runs on a thread of its own.
class SmtpConversation {
public:
  explicit SmtpConversation(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri || g_strcmp0(g_uri_get_scheme(uri), "smtp") != 0 || !g_uri_get_host(uri)) {
      if (uri) g_uri_unref(uri);
      throw std::runtime_error("the SMTP address is not an smtp:// URL");
    }
    const int port = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 25;
    GSocketClient* client = g_socket_client_new();
    GError* error = nullptr;
    m_connection = g_socket_client_connect_to_host(client, g_uri_get_host(uri),
                                                   static_cast<guint16>(port), nullptr, &error);
    g_object_unref(client);
    g_uri_unref(uri);
    if (!m_connection) throwError(error);
    m_input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(m_connection)));
    g_data_input_stream_set_newline_type(m_input, G_DATA_STREAM_NEWLINE_TYPE_CR_LF);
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
      char* raw = g_data_input_stream_read_line(m_input, nullptr, nullptr, &error);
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

  void say(const std::string& text) {
    const std::string line = text + "\r\n";
    GError* error = nullptr;
    if (!g_output_stream_write_all(m_output, line.data(), line.size(), nullptr, nullptr, &error)) {
      throwError(error);
    }
  }

private:
  [[noreturn]] static void throwError(GError* error) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }

  GSocketConnection* m_connection = nullptr;
  GDataInputStream* m_input = nullptr;
  GOutputStream* m_output = nullptr;
};

void sendMail(const std::string& url, const std::string& sender, const std::string& email,
              const std::string& code) {
  SmtpConversation smtp(url);
  smtp.expect('2');
  smtp.say("HELO vesk-sync");
  smtp.expect('2');
  smtp.say("MAIL FROM:<" + sender + ">");
  smtp.expect('2');
  smtp.say("RCPT TO:<" + email + ">");
  smtp.expect('2');
  smtp.say("DATA");
  smtp.expect('3');
  smtp.say("From: Vesk <" + sender + ">");
  smtp.say("To: <" + email + ">");
  smtp.say("Subject: Your Vesk code is " + code);
  smtp.say("Content-Type: text/plain; charset=utf-8");
  smtp.say("");
  smtp.say("Your Vesk code is " + code + ". It stays valid for 10 minutes.");
  smtp.say("If you did not ask for it, you can ignore this message.");
  smtp.say(".");
  smtp.expect('2');
  smtp.say("QUIT");
}

class SmtpDelivery : public CodeDelivery {
public:
  SmtpDelivery(std::string url, std::string sender)
      : m_url(std::move(url)), m_sender(std::move(sender)) {}

  void send(const std::string& email, const std::string& code) override {
    std::thread([url = m_url, sender = m_sender, email, code] {
      try {
        sendMail(url, sender, email, code);
      } catch (const std::exception& failure) {
        g_warning("An e-mail code could not be sent: %s", failure.what());
      }
    }).detach();
  }

private:
  std::string m_url;
  std::string m_sender;
};

} // namespace

std::unique_ptr<CodeDelivery> localDelivery(std::optional<std::string> file) {
  return std::make_unique<LocalDelivery>(std::move(file));
}

std::unique_ptr<CodeDelivery> smtpDelivery(std::string url, std::string sender) {
  return std::make_unique<SmtpDelivery>(std::move(url), std::move(sender));
}

} // namespace vesk::sync
