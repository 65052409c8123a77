/*
 * Brings up a Mosh session in three steps: a command over SSH starts the server and yields a port
 * and key, the host name becomes a numeric address, and a local client starts on a pseudo-terminal
 * with all of these. startMoshServer gathers the command's output through answerTo and searches it
 * with parseMoshConnect, trying a second locale only when the first one is complained about. The
 * session key passes from that output into MoshServerInfo and from there into the client's
 * environment, and the plain copies made on the way are wiped.
 */
#include "app/core/ssh/mosh_start.h"

#include "app/core/async/gio_call.h"
#include "app/core/async/with_timeout.h"
#include "app/core/failure.h"
#include "app/core/ssh/command_output.h"
#include "app/core/trimmed.h"

#include <gio/gio.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vesk {
namespace {

constexpr char kNoAnswer[] =
    "mosh-server did not answer. Check that Mosh is installed on the host.";
constexpr char kNotInstalled[] =
    "Mosh is not installed on this host. Install the mosh package there, or set the path to "
    "mosh-server in the host settings.";
constexpr char kDidNotStart[] = "mosh-server did not start.";
constexpr std::size_t kKeyLength = 22;

// The end of what a failed mosh-server printed, which says why; at most 2 KiB of it, cut
// between characters, so that a host printing without end does not fill the card.
std::string lastPartOf(const std::string& said) {
  constexpr std::size_t kMost = 2048;
  if (said.size() <= kMost) return said;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the loop moves the cut forward to
  // the next character's start. For 3000 bytes the cut begins at 952 and, in valid UTF-8, moves by
  // at most three.
  std::size_t from = said.size() - kMost;
  while (from < said.size() && (static_cast<unsigned char>(said[from]) & 0xC0) == 0x80) ++from;
  return said.substr(from);
}

// The cast matters: a negative char passed to isalnum is undefined behaviour.
bool isKeyCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '+';
}

// The command started on a terminal of 80 x 24, and what it printed until it ended.
Task<std::string> answerTo(SshConnection& connection, std::string command) {
  // This coroutine's frame owns the channel, which must outlive the reading in outputOf.
  std::unique_ptr<SshShellChannel> started =
      co_await connection.exec(std::move(command), std::pair<int, int>(80, 24));
  co_return co_await outputOf(*started);
}

} // namespace

std::optional<MoshServerInfo> parseMoshConnect(const std::string& text) {
  static constexpr std::string_view kMark = "MOSH CONNECT ";
  // A match that fails the checks below does not end the search; it resumes one character further
  // on.
  for (std::size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1)) {
    std::size_t cursor = at + kMark.size();
    const std::size_t digits = cursor;
    while (cursor < text.size() && std::isdigit(static_cast<unsigned char>(text[cursor]))) {
      ++cursor;
    }
    // At most five digits keep std::stoi within int, and the digits must be followed by a space.
    // In "MOSH CONNECT 60001 " the cursor ends on the space after 60001.
    if (cursor == digits || cursor - digits > 5 || cursor >= text.size() || text[cursor] != ' ') {
      continue;
    }
    const int port = std::stoi(text.substr(digits, cursor - digits));
    ++cursor;
    // cursor is at most text.size() here, as it has just stepped over an existing space, so the
    // subtraction cannot wrap. This length check must come before all_of, whose range would
    // otherwise run past the text.
    if (text.size() - cursor < kKeyLength ||
        !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(cursor),
                     text.begin() + static_cast<std::ptrdiff_t>(cursor + kKeyLength),
                     isKeyCharacter)) {
      continue;
    }
    return MoshServerInfo{.port = port,
                          .key = SecretText(std::string_view(text).substr(cursor, kKeyLength))};
  }
  return std::nullopt;
}

Task<MoshServerInfo> startMoshServer(SshConnection& connection, std::string serverPath,
                                     std::chrono::milliseconds limit) {
  std::string program = trimmed(serverPath);
  if (program.empty()) program = "mosh-server";
  std::string answer;
  // Hosts without the usual locale (many small images have only C.UTF-8) are asked again in
  // the one every current system has.
  for (const char* locale : {"en_US.UTF-8", "C.UTF-8"}) {
    const std::string command =
        program + " new -s -c 256 -l LANG=" + locale + " -l LC_ALL=" + locale;
    bool answered = true;
    try {
      // Each locale has the full limit, so with the default of 20 seconds two tries can take about
      // 40.
      answer = co_await withTimeout(answerTo(connection, command), limit);
    } catch (const TimeoutError&) {
      answered = false; // the command's channel went with the step that waited for it
    }
    // Silence ends the start at once, without a try in the second locale.
    if (!answered) throw SshFailure(kNoAnswer);
    if (std::optional<MoshServerInfo> server = parseMoshConnect(answer)) {
      sodium_memzero(answer.data(), answer.size()); // it holds the session key
      co_return std::move(*server);
    }
    // Only a complaint about the locale is worth a second try; other output, such as a missing
    // program, goes straight to the failure below.
    if (answer.find("locale requested by") == std::string::npos) break;
  }
  const std::string said = trimmed(answer);
  const bool missing =
      said.find("not found") != std::string::npos || said.find("No such file") != std::string::npos;
  throw SshFailure(missing ? kNotInstalled : kDidNotStart, lastPartOf(said));
}

Task<std::string> resolveForMosh(std::string hostname) {
  if (g_hostname_is_ip_address(hostname.c_str())) co_return hostname;
  GResolver* resolver = g_resolver_get_default();
  auto lookup = [resolver, hostname](GCancellable* cancellable, GAsyncReadyCallback callback,
                                     gpointer data) {
    g_resolver_lookup_by_name_async(resolver, hostname.c_str(), cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(lookup));
  GError* error = nullptr;
  GList* addresses = g_resolver_lookup_by_name_finish(resolver, result.get(), &error);
  // g_resolver_get_default handed over a reference, which is given back once the lookup has
  // finished.
  g_object_unref(resolver);
  if (!addresses) {
    // The message is copied because it belongs to the error freed on the next line.
    const std::string reason = error ? error->message : "";
    if (error) g_error_free(error);
    throw SshFailure("Could not look up " + hostname + ".", reason);
  }
  // The first address is the fallback, and the loop replaces it with the first IPv4 one. With an
  // IPv6 address followed by two IPv4 ones, the second entry is chosen.
  GInetAddress* chosen = G_INET_ADDRESS(addresses->data);
  for (GList* entry = addresses; entry; entry = entry->next) {
    if (g_inet_address_get_family(G_INET_ADDRESS(entry->data)) == G_SOCKET_FAMILY_IPV4) {
      chosen = G_INET_ADDRESS(entry->data);
      break;
    }
  }
  // chosen points into the list, so its text has to be made before the list is freed.
  gchar* text = g_inet_address_to_string(chosen);
  const std::string address = text;
  g_free(text);
  g_resolver_free_addresses(addresses);
  co_return address;
}

std::unique_ptr<PtyChannel> startMoshClient(const std::string& address,
                                            const std::string& clientPath, int columns, int rows,
                                            const MoshServerInfo& server) {
  std::map<std::string, std::string> environment{{"MOSH_PREDICTION_DISPLAY", "adaptive"}};
  // The one copy of the session key outside wiped memory, wiped however this ends.
  struct WipedAtEnd {
    // Refers to the value inside the map, and stays valid when LANG and LC_ALL are inserted later.
    // key is declared after environment and so destroyed before it, while the string still exists.
    std::string& text;
    ~WipedAtEnd() { sodium_memzero(text.data(), text.size()); }
  } key{environment["MOSH_KEY"]};
  key.text.assign(server.key.view());
  const char* language = std::getenv("LANG");
  gchar* upper = g_ascii_strup(language ? language : "", -1);
  // Upper case lets "en_US.utf-8" match too; an unset LANG counts as empty and so as not UTF-8.
  const bool utf8 = std::string_view(upper).find("UTF-8") != std::string_view::npos;
  g_free(upper);
  if (!utf8) {
    // LC_ALL is set as well, because it outranks LANG and the other locale variables.
    environment["LANG"] = "C.UTF-8";
    environment["LC_ALL"] = "C.UTF-8";
  }
  return PtyChannel::start(clientPath, {address, std::to_string(server.port)}, columns, rows,
                           environment);
}

} // namespace vesk
