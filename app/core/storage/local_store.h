#pragma once

#include "app/core/api/account_info.h"
#include "app/core/async/task.h"
#include "app/core/storage/stored_item.h"
#include "app/models/json_fields.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The account record kept on the device, with the vault revision the cache is at.
struct StoredAccount {
  AccountInfo account;
  std::int64_t revision = 0;
};

// The app's JSON files on this device, in its data directory (owner-only: the vault cache,
// account and history are sensitive). Several owners keep an instance each; writes to one file
// are serialised across all of them.
class LocalStore {
public:
  // The app's data directory (dataDirectory()), or another one (tests).
  LocalStore();
  explicit LocalStore(std::string directory);

  // Creates the directory (with its parents) and removes the obsolete "teams" document. Every
  // other operation needs init() to have completed once on this instance.
  Task<void> init();

  // The cached vault items in stored order; unreadable elements, and those of a team
  // ("team_id" set), are skipped one by one.
  Task<std::vector<StoredItem>> loadItems();
  Task<void> saveItems(std::vector<StoredItem> items);

  // The account record, or nothing when there is none or it cannot be read.
  Task<std::optional<StoredAccount>> loadAccount();
  Task<void> saveAccount(AccountInfo account, std::int64_t revision);
  // Sets only the revision; the account record stays as it is.
  Task<void> saveRevision(std::int64_t revision);
  // Sets only the account record; the revision stays as it is.
  Task<void> saveAccountRecord(AccountInfo account);

  // The device settings: an empty object when absent or unreadable.
  Task<Json> loadSettings();
  Task<void> saveSettings(Json settings);
  // Reads the settings, puts value under key (the other keys stay) and writes them back, as
  // every owner of a settings key does.
  Task<void> saveSetting(std::string key, Json value);

  // A named document, the file name + ".json".
  Task<std::optional<Json>> loadDoc(std::string name);
  Task<void> saveDoc(std::string name, Json document);

  // Where session recordings live (not created here).
  std::string recordingsDir() const;

  // Removes the device's copy of the account (vault cache, account, history, recordings);
  // the settings stay. Raises when a file could not be removed.
  Task<void> clearAll();

  const std::string& directory() const { return m_directory; }

private:
  std::string pathOf(const std::string& fileName) const;
  void requireInit() const;

  std::string m_directory;
  bool m_ready = false;
};

} // namespace vesk
