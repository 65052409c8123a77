#pragma once

#include "server/code_delivery.h"
#include "server/secrets.h"
#include "server/sync_service.h"
#include "server/sync_store.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>

namespace vesk::sync::testing {

// The sync service on a database of its own, called directly, on a clock the test moves.
class ServiceHarness {
public:
  explicit ServiceHarness(ServiceSettings settings = {});

  // Calls the service as the HTTP layer does; token signs the request.
  Reply call(const std::string& method, const std::string& path, const Json& body = Json(),
             const std::string& remoteAddress = "192.0.2.1", const std::string& token = "");
  // A new account for email with this password hash; its access token.
  std::string registerAccount(const std::string& email, const std::string& hash,
                              const std::string& device = "laptop");
  // How many rows a table holds.
  std::int64_t rows(const std::string& table) const;
  // The last code the service sent to email; empty when none was.
  std::string lastCodeFor(const std::string& email) const;

  std::int64_t now = 1'700'000'000'000;
  SyncService& service() { return *m_service; }

private:
  vesk::testing::TempDir m_folder;
  std::unique_ptr<SyncStore> m_store;
  std::unique_ptr<ServerKey> m_key;
  std::unique_ptr<CodeDelivery> m_delivery;
  std::unique_ptr<SyncService> m_service;
};

// A reply's body, all its pieces when it is streamed, as text and as JSON.
std::string textOf(const Reply& reply);
Json jsonOf(const Reply& reply);

} // namespace vesk::sync::testing
