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

Task<std::optional<std::string>> runTurnstile(WebViews& webViews, std::string serverUrl,
                                              design::Brightness brightness) {
  while (!serverUrl.empty() && serverUrl.back() == '/') serverUrl.pop_back();
  const std::string url = serverUrl + "/turnstile?theme=" +
                          (brightness == design::Brightness::dark ? "dark" : "light");
  auto answer = std::make_shared<Completer<std::optional<std::string>>>(std::nullopt);
  auto decide = [answer](const std::string& target) {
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
