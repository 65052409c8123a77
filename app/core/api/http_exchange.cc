#include "app/core/api/http_exchange.h"

#include "app/core/async/gio_call.h"
#include "app/core/object_ptr.h"

#include <cstring>
#include <memory>

namespace vesk {
namespace {

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

constexpr gsize kChunk = 64 * 1024;

[[noreturn]] void throwExchangeError(GError* rawError) {
  ErrorPtr error(rawError);
  throw HttpExchangeError(error->message, error->domain == G_TLS_ERROR);
}

// The answer's body, read a chunk at a time until it ends or passes most.
Task<std::string> bodyOf(ObjectPtr<GInputStream> stream, std::optional<std::size_t> most) {
  std::string body;
  while (true) {
    GError* error = nullptr;
    const std::string chunk = co_await readSome(stream, kChunk, &error);
    if (error) throwExchangeError(error);
    if (chunk.empty()) co_return body;
    body += chunk;
    if (most && body.size() > *most) throw AnswerTooLarge();
  }
}

// The body in UTF-8; a declared character set other than UTF-8 is converted.
std::string textOf(SoupMessage* message, std::string text) {
  GHashTable* params = nullptr;
  soup_message_headers_get_content_type(soup_message_get_response_headers(message), &params);
  const char* charset = params ? static_cast<const char*>(g_hash_table_lookup(params, "charset"))
                               : nullptr;
  if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0 &&
      g_ascii_strcasecmp(charset, "utf8") != 0) {
    gsize converted = 0;
    char* utf8 = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", charset,
                           nullptr, &converted, nullptr);
    if (utf8) {
      text.assign(utf8, converted);
      g_free(utf8);
    }
  }
  if (params) g_hash_table_destroy(params);
  return text;
}

} // namespace

Task<HttpAnswer> exchange(SoupSession* session, HttpRequest request) {
  auto message = ObjectPtr<SoupMessage>::adopt(soup_message_new(request.method, request.url.c_str()));
  if (!message) throw HttpExchangeError("The server address is not a valid URL.", false);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
  soup_message_headers_append(headers, "Accept", "application/json");
  if (request.bearer) {
    soup_message_headers_append(headers, "Authorization", ("Bearer " + *request.bearer).c_str());
  }
  if (request.body) {
    GBytes* body = g_bytes_new(request.body->data(), request.body->size());
    soup_message_set_request_body_from_bytes(message.get(), "application/json", body);
    g_bytes_unref(body);
  }
  auto start = [session, message](GCancellable* cancellable, GAsyncReadyCallback callback,
                                  gpointer data) {
    soup_session_send_async(session, message.get(), G_PRIORITY_DEFAULT, cancellable, callback,
                            data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(start));
  GError* error = nullptr;
  auto stream = ObjectPtr<GInputStream>::adopt(
      soup_session_send_finish(session, result.get(), &error));
  if (!stream) throwExchangeError(error);
  std::string body = co_await bodyOf(stream, request.mostAnswerBytes);
  co_return HttpAnswer{.status = soup_message_get_status(message.get()),
                       .body = textOf(message.get(), std::move(body))};
}

} // namespace vesk
