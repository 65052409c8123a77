/*
 * Writes a sync answer as JSON, one piece per call of next. Each page is read from after m_after,
 * which moves to each item's revision as it is written, so items must come in rising revision
 * order. An empty page ends the answer.
 */
#include "server/sync_answer.h"

#include "common/json_text.h"

namespace vesk::sync {
namespace {

// A piece ends once it holds this much, or the items run out.
constexpr std::size_t kPieceSize = 1024 * 1024;

void appendItem(std::string& text, const StoredItem& item) {
  text += "{\"id\":";
  appendJsonString(text, item.id);
  text += ",\"ciphertext\":";
  appendJsonString(text, item.ciphertext);
  text += ",\"rev\":" + std::to_string(item.rev);
  text += item.deleted ? ",\"deleted\":true" : ",\"deleted\":false";
  text += ",\"created_at\":" + std::to_string(item.createdAt);
  text += ",\"updated_at\":" + std::to_string(item.updatedAt) + "}";
}

} // namespace

SyncAnswer::SyncAnswer(SyncStore& store, std::string accountId, std::int64_t since,
                       std::int64_t revision)
    : m_store(store), m_accountId(std::move(accountId)), m_since(since), m_revision(revision),
      m_after(since) {}

bool SyncAnswer::next(std::string& piece) {
  const std::size_t start = piece.size();
  if (!m_started) piece += "{\"revision\":" + std::to_string(m_revision) + ",\"items\":[";
  m_started = true;
  while (piece.size() - start < kPieceSize) {
    // Asks only for what still fits in this piece.
    const std::vector<StoredItem> items =
        m_store.itemsPage(m_accountId, m_after, m_revision, kPieceSize - (piece.size() - start));
    for (const StoredItem& item : items) {
      // Holds across pieces: with since 5, an item at revision 6 gets no comma and the later ones
      // do.
      if (m_after != m_since) piece += ','; // after the first item
      appendItem(piece, item);
      m_after = item.rev;
    }
    if (items.empty()) {
      // A sync from 0 lists everything, hence full.
      piece += m_since == 0 ? "],\"full\":true}" : "],\"full\":false}";
      return false;
    }
  }
  return true;
}

} // namespace vesk::sync
