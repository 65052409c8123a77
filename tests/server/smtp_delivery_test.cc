// vesk-sync sends its codes through an SMTP server: here a small one in the test process.
#include "app/core/api/api_client.h"
#include "server/code_delivery.h"
#include "tests/support/run_loop.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/sync_server.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace vesk {
namespace {

using testing::runUntilDone;

// Accepts every message and keeps the last one's text; each connection is served on a thread
// of its own with blocking reads, as SMTP is a conversation of lines.
class SmtpSink {
public:
  // The limit of 2 is the number of handler threads: a third connection would wait until one of
  // the first two handlers returns.
  SmtpSink() : m_service(g_threaded_socket_service_new(2)) {
    m_port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(m_service), nullptr, nullptr);
    // "run" is emitted on a worker thread with this sink as its data, which is why the stored
    // message needs a mutex.
    g_signal_connect(m_service, "run", G_CALLBACK(&SmtpSink::serve), this);
    g_socket_service_start(G_SOCKET_SERVICE(m_service));
  }
  ~SmtpSink() {
    g_socket_service_stop(G_SOCKET_SERVICE(m_service));
    // Stopping merely ends accepting; closing is what gives up the listening socket, before the
    // last reference goes.
    g_socket_listener_close(G_SOCKET_LISTENER(m_service));
    g_object_unref(m_service);
  }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(m_port); }
  // Returns a copy made under the lock, since a handler thread may be replacing the text. It is
  // empty until a first message is complete.
  std::string message() {
    std::lock_guard lock(m_mutex);
    return m_message;
  }

private:
  // Speaks as little SMTP as a client needs: 354 to DATA, 221 to QUIT and 250 to other commands.
  // Between DATA and a lone dot, lines are collected as text and not answered.
  static gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                        gpointer self) {
    auto* sink = static_cast<SmtpSink*>(self);
    GDataInputStream* in =
        g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    auto say = [out](const char* line) {
      g_output_stream_write_all(out, line, strlen(line), nullptr, nullptr, nullptr);
    };
    // In SMTP the server speaks first; a client sends nothing before this greeting.
    say("220 sink ready\r\n");
    std::string text;
    bool inData = false;
    while (char* raw = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr)) {
      std::string line = raw;
      g_free(raw);
      // The stream splits at the line feed by default and leaves the carriage return, so without
      // this the end mark would read ".\r" and never match.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (inData) {
        if (line == ".") {
          inData = false;
          // The text is stored before the 250 goes out, so a client that has its answer can rely
          // on the message being there.
          std::lock_guard lock(sink->m_mutex);
          sink->m_message = text;
          say("250 queued\r\n");
        } else {
          text += line + "\n";
        }
      } else if (line.rfind("DATA", 0) == 0) {
        inData = true;
        say("354 go ahead\r\n");
      } else if (line.rfind("QUIT", 0) == 0) {
        say("221 bye\r\n");
        break;
      } else {
        say("250 ok\r\n");
      }
    }
    g_object_unref(in);
    return TRUE;
  }

  GSocketService* m_service;
  guint16 m_port = 0;
  std::mutex m_mutex;
  std::string m_message;
};

TEST(SmtpDeliveryTest, TheCodeArrivesByMailAndVerifies) {
  SmtpSink sink;
  testing::SyncServer server(
      testing::SyncServer::Options{.requireEmailVerification = true, .smtpUrl = sink.url()});
  ApiClient client(server.url(), DeviceIdentity{.id = "d", .name = "d"}, nullptr);
  runUntilDone(client.startEmailCode("ada@example.com", ""));
  // The socket service accepts connections on the main loop, so the loop has to run while the test
  // waits for the mail.
  EXPECT_TRUE(testing::runLoopUntil([&] { return !sink.message().empty(); }));
  const std::string message = sink.message();
  EXPECT_NE(message.find("To: <ada@example.com>"), std::string::npos) << message;
  const std::string subject = "Subject: Your Vesk code is ";
  const auto at = message.find(subject);
  ASSERT_NE(at, std::string::npos) << message;
  // The code is the six characters directly after the fixed subject text.
  const std::string code = message.substr(at + subject.size(), 6);
  EXPECT_TRUE(server.lastCodeFor("ada@example.com").empty()); // not in the codes file
  EXPECT_FALSE(runUntilDone(client.verifyEmailCode(code, "ada@example.com")).empty());
}

// Linux keeps one directory entry per thread of the process here, and GLib leaves out "." and
// "..", so the entries are the threads.
int threadCount() {
  GDir* tasks = g_dir_open("/proc/self/task", 0, nullptr);
  int count = 0;
  while (g_dir_read_name(tasks)) ++count;
  g_dir_close(tasks);
  return count;
}

TEST(SmtpDeliveryTest, AMailServerThatNeverAnswersHoldsOneThreadAndAShortQueue) {
  std::atomic<bool> connected = false;
  // This server accepts but never greets. The client holds its message back until greeted, so the
  // end mark awaited here does not come.
  testing::ScriptedTcpServer silent([&](int fd) {
    connected = true;
    testing::receiveUntil(fd, "\r\n.\r\n");
  });
  const auto mail = [](int i) {
    return sync::CodeMail{.email = "u" + std::to_string(i) + "@example.com", .code = "123456"};
  };
  int threadsSending = 0;
  {
    const auto delivery =
        sync::smtpDelivery("smtp://127.0.0.1:" + std::to_string(silent.port()), "vesk@localhost");
    ASSERT_TRUE(delivery->send(mail(0)));
    // Once the first mail has its connection it no longer takes a place in the queue, so the count
    // below starts from an empty one.
    ASSERT_TRUE(testing::waitFor([&] { return connected.load(); }));
    threadsSending = threadCount();
    std::size_t taken = 0;
    // Each accepted mail adds 1 and each refused one 0: of the 999 offered, just the queue's
    // capacity is taken.
    for (int i = 1; i < 1000; ++i) taken += delivery->send(mail(i));
    EXPECT_EQ(taken, sync::kMaxQueuedMails);
    EXPECT_EQ(threadCount(), threadsSending); // no thread per mail
  }                                           // going away ends the exchange it waits in, at once
  EXPECT_TRUE(testing::waitFor([&] { return threadCount() < threadsSending; }));
}

} // namespace
} // namespace vesk
