#include "app/features/auth/turnstile_check.h"

#include "app/core/async/completer.h"

#include <glib.h>

#include <memory>

namespace vesk {

std::optional<std::string> turnstileTokenOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> token;
  const std::string path = g_uri_get_path(uri);
  const char* query = g_uri_get_query(uri);
  constexpr std::string_view kEnd = "/turnstile/done";
  if (path.ends_with(kEnd) && query) {
    GHashTable* parameters = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (parameters) {
      const auto* value = static_cast<const char*>(g_hash_table_lookup(parameters, "token"));
      if (value && *value) token = value;
      g_hash_table_unref(parameters);
    }
  }
  g_uri_unref(uri);
  return token;
}

namespace {

// An address's scheme, host and port, the port written out also when it is the scheme's own;
// empty for anything but http and https.
std::string originOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {};
  std::string origin;
  const std::string scheme = g_uri_get_scheme(uri); // always in lower case
  const char* host = g_uri_get_host(uri);
  if ((scheme == "http" || scheme == "https") && host && *host) {
    int port = g_uri_get_port(uri);
    if (port == -1) port = scheme == "https" ? 443 : 80;
    gchar* lower = g_ascii_strdown(host, -1);
    origin = scheme + "://" + lower + ":" + std::to_string(port);
    g_free(lower);
  }
  g_uri_unref(uri);
  return origin;
}

} // namespace

bool isOnServer(const std::string& serverUrl, const std::string& url) {
  const std::string server = originOf(serverUrl);
  return !server.empty() && server == originOf(url);
}

Task<std::optional<std::string>> runTurnstile(WebViews& webViews, std::string serverUrl,
                                              design::Brightness brightness) {
  while (!serverUrl.empty() && serverUrl.back() == '/') serverUrl.pop_back();
  const std::string url = serverUrl + "/turnstile?theme=" +
                          (brightness == design::Brightness::dark ? "dark" : "light");
  auto answer = std::make_shared<Completer<std::optional<std::string>>>(std::nullopt);
  // A page that leads elsewhere (a link, a redirect, another scheme) goes nowhere.
  auto decide = [answer, serverUrl](const std::string& target) {
    if (!isOnServer(serverUrl, target)) return NavigationDecision::refuse;
    const std::optional<std::string> token = turnstileTokenOf(target);
    if (!token) return NavigationDecision::allow;
    answer->complete(*token);
    return NavigationDecision::refuse;
  };
  // The window closes when this frame lets it go: after the answer, on a later turn of the loop
  // than the web view's own call.
  const std::unique_ptr<WebViewWindow> window = webViews.open(
      WebViewOptions{.width = 420, .height = 360, .title = "Confirm you are a person", .url = url},
      decide, [answer] { answer->complete(std::nullopt); });
  std::optional<std::string> token = co_await answer->wait();
  co_return token;
}

} // namespace vesk
