#include "app/core/vault/push_records.h"

#include "app/core/failure.h"
#include "app/core/vault/push_batches.h"

#include <iterator>

namespace vesk {
namespace {

Task<RefusedRecords> pushBatch(ApiClient* client, std::vector<PushRecord> batch,
                               std::function<void(const AcceptedRevisions&)> accepted) {
  std::optional<std::string> refusal;
  try {
    const AcceptedRevisions revisions = co_await client->pushItems(batch);
    accepted(revisions);
    co_return RefusedRecords{};
  } catch (const ApiException& failure) {
    if (!failure.refusedTheRequest()) throw;
    refusal = failure.message();
  }
  if (batch.size() == 1) {
    RefusedRecords refused;
    refused.emplace(batch.front().id, *refusal);
    co_return refused;
  }
  const auto middle = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
  std::vector<PushRecord> second(std::make_move_iterator(middle),
                                 std::make_move_iterator(batch.end()));
  batch.erase(middle, batch.end());
  RefusedRecords refused = co_await pushBatch(client, std::move(batch), accepted);
  RefusedRecords more = co_await pushBatch(client, std::move(second), accepted);
  refused.merge(more);
  co_return refused;
}

} // namespace

Task<RefusedRecords> pushRecords(ApiClient* client, std::vector<PushRecord> records,
                                 std::function<void(const AcceptedRevisions&)> accepted) {
  RefusedRecords refused;
  for (std::vector<PushRecord>& batch : batchRecords(std::move(records))) {
    RefusedRecords some = co_await pushBatch(client, std::move(batch), accepted);
    refused.merge(some);
  }
  co_return refused;
}

} // namespace vesk
