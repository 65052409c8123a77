#pragma once

#include "app/core/async/single_flight.h"
#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/scoped_connection.h"
#include "app/core/source_handle.h"
#include "app/core/state/observable.h"
#include "app/core/storage/local_store.h"
#include "app/core/vault/vault_repository.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// Whether a completed line goes into the history: not when it starts with a space, and only
// when, trimmed, it has 1 to 500 characters and the terminal row under the cursor (read before
// the Enter reaches the host) shows it, so that what a prompt did not echo (a password) is never
// kept.
bool shouldRemember(std::string_view line, std::string_view cursorRow);

// The commands typed on this device, per host (a saved host's id, or kLocalHost for local
// shells), most recent first. They are kept in the local "history" document sealed with the vault
// key, loaded at the first use after each unlock, and forgotten (wiped) from memory whenever the
// vault is not unlocked. A history that cannot be read or written is treated as empty or left
// unsaved: it never reaches the person.
class CommandHistory {
public:
  static constexpr std::size_t kMostPerHost = 300;
  static constexpr std::size_t kMostSuggestions = 3;
  static constexpr std::chrono::seconds kSaveAfter{2};
  static constexpr std::string_view kLocalHost = "local";

  CommandHistory(VaultRepository& vault, LocalStore store);
  ~CommandHistory();
  CommandHistory(const CommandHistory&) = delete;
  CommandHistory& operator=(const CommandHistory&) = delete;

  // Goes up whenever the remembered commands change: added, loaded or forgotten.
  const Observable<int>& changes() const { return m_changes; }

  // Remembers a command once the stored history is loaded, and saves kSaveAfter after the last
  // one. Nothing while the vault is not unlocked.
  void add(std::string hostKey, std::string line);
  // Up to kMostSuggestions earlier commands longer than typed that start with it: the host's
  // own first, then other hosts'. Nothing for less than 2 characters (trimmed). Starts loading
  // the stored history when it is not loaded yet (changes() tells when it arrived).
  std::vector<std::string> suggest(const std::string& hostKey, std::string_view typed);
  // The host's commands, most recent first.
  std::vector<std::string> commandsOf(const std::string& hostKey) const;
  // Forgets every command and stores the empty history.
  Task<void> clear();
  // Whether a save waits or is under way.
  bool savePending() const { return m_saveTimer.active() || m_saving > 0; }
  // Saves now when a save waits or is under way (before the app goes away).
  Task<void> saveIfPending();

private:
  using HostCommands = std::pair<std::string, std::vector<std::string>>;

  bool unlocked() const;
  Task<void> ensureLoaded();
  Task<void> load();
  // What the "history" document holds, or none when it is missing or does not open.
  Task<std::optional<std::vector<HostCommands>>> readStored();
  void remember(const std::string& hostKey, std::string command);
  Task<void> save();
  void forget();
  void wipeAll();
  void changed();
  std::vector<std::string>* listOf(const std::string& hostKey);

  VaultRepository& m_vault;
  LocalStore m_store;
  bool m_storeReady = false;
  std::vector<HostCommands> m_hosts; // in the order they were first stored or added
  // Commands entered before the stored history was in, in order (one each).
  std::vector<std::pair<std::string, std::string>> m_waiting;
  bool m_loaded = false;
  std::uint64_t m_generation = 0; // goes up at a lock or a clear: a load from before is dropped
  std::uint64_t m_saves = 0;      // saves started: only the latest writes
  int m_saving = 0;               // saves under way
  SingleFlight m_loading;
  Observable<int> m_changes{0};
  SourceHandle m_saveTimer;
  ScopedConnection m_vaultState;
  TaskScope m_work; // last: its tasks end before what they use
};

} // namespace vesk
