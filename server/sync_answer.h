#pragma once

#include "server/sync_store.h"

#include <cstdint>
#include <string>

namespace vesk::sync {

// The answer to a sync, written a page of items at a time, so that no vault is ever held whole
// in memory: {"revision", "items", "full"}. It lists the items changed after `since`, up to the
// account's revision when the answer began; changes made while it is written carry higher
// revisions and come with the next sync.
class SyncAnswer {
public:
  SyncAnswer(SyncStore& store, std::string accountId, std::int64_t since, std::int64_t revision);

  // Appends the next piece of the answer's text; false once it is complete.
  bool next(std::string& piece);

private:
  SyncStore& m_store;
  std::string m_accountId;
  std::int64_t m_since;
  std::int64_t m_revision;
  std::int64_t m_after; // the revision of the last item written
  bool m_started = false;
};

} // namespace vesk::sync
