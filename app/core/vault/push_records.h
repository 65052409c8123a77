#pragma once

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The server's revision of each accepted record, by id (none when it gave null).
using AcceptedRevisions = std::map<std::string, std::optional<std::int64_t>>;
// Records the server refused (too large, an id it does not take), with its sentence, by id.
using RefusedRecords = std::map<std::string, std::string>;

// Sends records in batches (at most 500 records or 8 MiB of ciphertext each), telling accepted
// after each batch the server took. A batch whose content the server refuses is sent again in
// halves until the refused records are found, so that they hold back nothing else; they are the
// answer. Any other failure (offline, the session over) passes to the caller, after the batches
// before it were told.
Task<RefusedRecords> pushRecords(ApiClient* client, std::vector<PushRecord> records,
                                 std::function<void(const AcceptedRevisions&)> accepted);

} // namespace vesk
