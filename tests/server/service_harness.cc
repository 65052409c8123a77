/*
 * Runs the sync service without sockets, on files in one folder and with a clock taken from `now`.
 * Requests go through call(), which builds a Request and passes it to the service with its parsed
 * body; registerAccount() goes the same way. rows() and lastCodeFor() look behind the service and
 * read the database and the delivery file directly. jsonOf() and textOf() turn a reply, streamed
 * or not, into something a test can compare.
 */
#include "tests/server/service_harness.h"

#include "server/http_request_parser.h"

#include <sqlite3.h>

#include <fstream>

namespace vesk::sync::testing {

ServiceHarness::ServiceHarness(ServiceSettings settings) {
  m_store = std::make_unique<SyncStore>(m_folder.file("sync.db"));
  m_key = std::make_unique<ServerKey>(m_folder.file("sync.db.key"));
  m_delivery = localDelivery(m_folder.file("codes.jsonl"));
  // Built last, since it needs the three objects above. The clock captures `this` and reads `now`
  // at each call, so a test can move the time at once, but the harness must stay at its address.
  m_service = std::make_unique<SyncService>(*m_store, *m_key, *m_delivery, settings,
                                            [this] { return now; });
}

Reply ServiceHarness::call(const std::string& method, const std::string& path, const Json& body,
                           const std::string& remoteAddress, const std::string& token) {
  const std::size_t question = path.find('?');
  // Without a "?", substr(0, npos) keeps the whole path, and the query has to be skipped: npos + 1
  // is 0, which would parse the path as form fields. A null body is sent as no text, whereas an
  // empty object is sent as {}.
  Request request{.method = method,
                  .path = path.substr(0, question),
                  .query = question == std::string::npos ? std::map<std::string, std::string>()
                                                         : formFields(path.substr(question + 1)),
                  .authorization = token.empty() ? "" : "Bearer " + token,
                  .body = body.is_null() ? "" : body.dump(),
                  .remoteAddress = remoteAddress};
  return m_service->handle(request, SyncService::readBody(request));
}

std::string ServiceHarness::registerAccount(const std::string& email, const std::string& hash,
                                            const std::string& device) {
  const Reply reply = call("POST", "/api/v1/auth/register",
                           Json{{"email", email},
                                {"master_password_hash", hash},
                                {"kdf", Json::object()},
                                {"kdf_salt", "salt"},
                                {"protected_vault_key", "key"},
                                {"device", {{"id", device}}}});
  return jsonOf(reply).value("access_token", "");
}

std::int64_t ServiceHarness::rows(const std::string& table) const {
  sqlite3* db = nullptr;
  sqlite3_open_v2(m_folder.file("sync.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &count, nullptr);
  // If opening or preparing failed, the statement is null, sqlite3_step reports misuse, and the
  // result is -1, which no real count can be.
  const std::int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
  sqlite3_finalize(count);
  sqlite3_close(db);
  return rows;
}

std::string ServiceHarness::lastCodeFor(const std::string& email) const {
  std::ifstream file(m_folder.file("codes.jsonl"));
  std::string code;
  for (std::string line; std::getline(file, line);) {
    const Json entry = Json::parse(line, nullptr, false);
    // Later lines overwrite earlier ones, so the last matching code in the file wins. Lines that
    // are not JSON objects are skipped.
    if (entry.is_object() && entry.value("email", "") == email) code = entry.value("code", "");
  }
  return code;
}

std::string textOf(const Reply& reply) {
  std::string text = reply.body;
  // Each call adds a piece to `text` until the stream returns false; a reply without a stream is
  // just its body.
  while (reply.stream && reply.stream(text)) {
  }
  return text;
}

Json jsonOf(const Reply& reply) {
  const Json value = Json::parse(textOf(reply), nullptr, false);
  return value.is_discarded() ? Json() : value;
}

} // namespace vesk::sync::testing
