#include "app/core/storage/local_store.h"

#include "app/core/app_paths.h"
#include "app/core/async/worker.h"
#include "app/core/failure.h"
#include "app/core/storage/json_file.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace vesk {
namespace {

constexpr char kSettingsFile[] = "settings.json";
constexpr char kVaultFile[] = "vault.json";
constexpr char kAccountFile[] = "account.json";
constexpr char kHistoryFile[] = "history.json";

std::vector<StoredItem> itemsOf(Json& vault) {
  std::vector<StoredItem> items;
  const auto list = vault.find("items");
  if (list == vault.end() || !list->is_array()) return items;
  items.reserve(list->size());
  for (Json& element : *list) {
    if (!element.is_object()) continue;
    const auto team = element.find("team_id");
    if (team != element.end() && !team->is_null()) continue;
    try {
      items.push_back(StoredItem::fromJson(element));
    } catch (const FormatFailure& failure) {
      g_debug("Skipped an unreadable vault item: %s", failure.detail().c_str());
    }
  }
  return items;
}

std::optional<StoredAccount> accountOf(const Json& document) {
  try {
    const Json* account = readObject(document, "account");
    if (!account) return std::nullopt;
    return StoredAccount{.account = AccountInfo::fromJson(*account),
                         .revision = readInteger(document, "revision", 0)};
  } catch (const FormatFailure& failure) {
    g_debug("Ignored an unreadable account record: %s", failure.detail().c_str());
    return std::nullopt;
  }
}

// Runs on a worker thread.
void removeRecordings(const std::string& directory) {
  std::error_code error;
  std::filesystem::remove_all(directory, error);
  if (error) {
    throw StorageFailure("Vesk could not remove a file on this device.",
                  "remove " + directory + ": " + error.message());
  }
}

// Runs on a worker thread.
void prepareDirectory(const std::string& directory) {
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
    throw StorageFailure("Vesk could not create its data folder on this device.",
                  directory + ": " + std::strerror(errno));
  }
  ::chmod(directory.c_str(), 0700);
  g_remove((directory + "/teams.json").c_str());
}

} // namespace

LocalStore::LocalStore() : LocalStore(dataDirectory()) {}

LocalStore::LocalStore(std::string directory) : m_directory(std::move(directory)) {}

Task<void> LocalStore::init() {
  auto prepare = [directory = m_directory] { prepareDirectory(directory); };
  co_await onWorkerThread(std::move(prepare));
  m_ready = true;
}

Task<std::vector<StoredItem>> LocalStore::loadItems() {
  requireInit();
  std::optional<Json> vault = co_await readJsonFile(pathOf(kVaultFile));
  co_return vault ? itemsOf(*vault) : std::vector<StoredItem>();
}

Task<void> LocalStore::saveItems(std::vector<StoredItem> items) {
  requireInit();
  std::size_t size = 16;
  for (const StoredItem& item : items) size += item.id.size() + item.ciphertext.size() + 160;
  std::string text;
  text.reserve(size);
  text += "{\"items\":[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ',';
    items[i].appendJson(text);
  }
  text += "]}";
  co_await writeJsonText(pathOf(kVaultFile), std::move(text));
}

Task<std::optional<StoredAccount>> LocalStore::loadAccount() {
  requireInit();
  std::optional<Json> document = co_await readJsonFile(pathOf(kAccountFile));
  co_return document ? accountOf(*document) : std::nullopt;
}

Task<void> LocalStore::saveAccount(AccountInfo account, std::int64_t revision) {
  requireInit();
  Json document = Json::object();
  document["account"] = account.toJson();
  document["revision"] = revision;
  co_await writeJsonFile(pathOf(kAccountFile), std::move(document));
}

Task<void> LocalStore::saveRevision(std::int64_t revision) {
  requireInit();
  std::function<void(Json&)> change = [revision](Json& document) {
    document["revision"] = revision;
  };
  co_await updateJsonFile(pathOf(kAccountFile), std::move(change));
}

Task<void> LocalStore::saveAccountRecord(AccountInfo account) {
  requireInit();
  std::function<void(Json&)> change = [record = account.toJson()](Json& document) {
    document["account"] = record;
  };
  co_await updateJsonFile(pathOf(kAccountFile), std::move(change));
}

Task<void> LocalStore::clearAll() {
  requireInit();
  // In each file's turn, so that a write started before cannot bring the file back.
  for (const char* file : {kVaultFile, kAccountFile, kHistoryFile}) {
    co_await removeJsonFile(pathOf(file));
  }
  auto remove = [directory = recordingsDir()] { removeRecordings(directory); };
  co_await onWorkerThread(std::move(remove));
}

Task<Json> LocalStore::loadSettings() {
  requireInit();
  std::optional<Json> settings = co_await readJsonFile(pathOf(kSettingsFile));
  co_return settings ? std::move(*settings) : Json::object();
}

Task<void> LocalStore::saveSettings(Json settings) {
  requireInit();
  co_await writeJsonFile(pathOf(kSettingsFile), std::move(settings));
}

Task<void> LocalStore::saveSetting(std::string key, Json value) {
  requireInit();
  std::function<void(Json&)> change = [key = std::move(key),
                                        value = std::move(value)](Json& settings) {
    settings[key] = value;
  };
  co_await updateJsonFile(pathOf(kSettingsFile), std::move(change));
}

Task<std::optional<Json>> LocalStore::loadDoc(std::string name) {
  requireInit();
  co_return co_await readJsonFile(pathOf(name + ".json"));
}

Task<void> LocalStore::saveDoc(std::string name, Json document) {
  requireInit();
  co_await writeJsonFile(pathOf(name + ".json"), std::move(document));
}

std::string LocalStore::recordingsDir() const { return pathOf("recordings"); }

std::string LocalStore::pathOf(const std::string& fileName) const {
  return m_directory + "/" + fileName;
}

void LocalStore::requireInit() const {
  if (!m_ready) throw std::logic_error("LocalStore used before init() completed");
}

} // namespace vesk
