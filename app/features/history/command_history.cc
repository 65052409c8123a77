/*
 * Keeps a most-recent-first command list per host in memory and mirrors the lists as one sealed
 * document in the local store. A command added before the stored lists are in waits in m_waiting
 * while a load runs; afterwards commands go straight through remember, which also sets the save
 * timer. Loads and saves may suspend at a co_await, so the vault can lock or a clear can run in
 * between; m_generation and m_saves let a resumed coroutine see that its work is out of date.
 */
#include "app/features/history/command_history.h"

#include "app/core/trimmed.h"
#include "app/core/utf8_stream.h"

#include <glib.h>
#include <sodium.h>

#include <algorithm>
#include <functional>

namespace vesk {
namespace {

constexpr char kDocument[] = "history";
constexpr char kContext[] = "vesk-command-history-v1";
constexpr std::size_t kMostCharacters = 500;

// Zeroes the bytes before clear, which only resets the length and would leave the text in the
// buffer. The compiler may not drop sodium_memzero as a dead store.
void wipe(std::string& text) {
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
  text.shrink_to_fit();
}

} // namespace

bool shouldRemember(std::string_view line, std::string_view cursorRow) {
  if (line.starts_with(' ')) return false;
  const std::string command = trimmed(line);
  const std::size_t length = utf16Length(command);
  // The length counts UTF-16 units of the trimmed text: 500 passes, 501 does not. The whole
  // command must appear in the row, so "ls -l" passes on "$ ls -l" but not on "Password:".
  return length >= 1 && length <= kMostCharacters && cursorRow.find(command) != std::string::npos;
}

CommandHistory::CommandHistory(VaultRepository& vault, LocalStore store)
    : m_vault(vault), m_store(std::move(store)) {
  m_vaultState = m_vault.state().subscribe([this](const VaultState& state) {
    if (state.status != VaultStatus::unlocked) forget();
  });
}

CommandHistory::~CommandHistory() { wipeAll(); }

bool CommandHistory::unlocked() const {
  return m_vault.state().value().status == VaultStatus::unlocked;
}

void CommandHistory::changed() { m_changes.set(m_changes.value() + 1); }

// The pointer goes into m_hosts, so it holds only until that vector grows or is cleared.
std::vector<std::string>* CommandHistory::listOf(const std::string& hostKey) {
  const auto found = std::find_if(m_hosts.begin(), m_hosts.end(),
                                  [&](const HostCommands& host) { return host.first == hostKey; });
  return found == m_hosts.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandHistory::commandsOf(const std::string& hostKey) const {
  const auto found = std::find_if(m_hosts.begin(), m_hosts.end(),
                                  [&](const HostCommands& host) { return host.first == hostKey; });
  return found == m_hosts.end() ? std::vector<std::string>{} : found->second;
}

void CommandHistory::wipeAll() {
  for (HostCommands& host : m_hosts) {
    for (std::string& command : host.second) wipe(command);
  }
  m_hosts.clear();
  for (auto& waiting : m_waiting) wipe(waiting.second);
  m_waiting.clear();
}

void CommandHistory::forget() {
  // Without this, a timer firing after a quick unlock could save the emptied lists over the stored
  // document.
  m_saveTimer.reset();
  ++m_generation;
  m_loaded = false;
  const bool held = !m_hosts.empty();
  wipeAll(); // what waits for the load too
  if (held) changed();
}

Task<void> CommandHistory::ensureLoaded() {
  if (m_loaded || !unlocked()) co_return;
  std::function<Task<void>()> loading = [this] { return load(); };
  co_await m_loading.run(std::move(loading));
}

Task<std::optional<std::vector<CommandHistory::HostCommands>>> CommandHistory::readStored() {
  std::optional<Json> document;
  try {
    if (!m_storeReady) co_await m_store.init();
    m_storeReady = true;
    std::string name = kDocument;
    document = co_await m_store.loadDoc(std::move(name));
  } catch (const std::exception& failure) {
    g_debug("The command history could not be read: %s", failure.what());
    co_return std::nullopt;
  }
  if (!document) co_return std::nullopt;
  const auto sealed = document->is_object() ? document->find("sealed") : document->end();
  std::optional<Json> opened;
  try {
    if (document->is_object() && sealed != document->end() && sealed->is_string()) {
      // Opened and read beside the loop: the whole history is large.
      std::string envelope = sealed->get<std::string>();
      std::string context = kContext;
      opened = co_await m_vault.openLocalOffLoop(std::move(envelope), std::move(context));
    }
  } catch (const std::exception&) { // locked meanwhile
    co_return std::nullopt;
  }
  // opened stays unset when "sealed" is absent or not a string, so that case ends here as well.
  if (!opened || !opened->is_object() || !opened->contains("hosts") ||
      !opened->at("hosts").is_object()) {
    g_debug("The command history does not open; it starts empty and is replaced at the next save.");
    co_return std::nullopt;
  }
  std::vector<HostCommands> stored;
  for (const auto& [hostKey, commands] : opened->at("hosts").items()) {
    if (!commands.is_array()) continue;
    HostCommands host{hostKey, {}};
    for (const Json& command : commands) {
      if (command.is_string() && host.second.size() < kMostPerHost) {
        host.second.push_back(command.get<std::string>());
      }
    }
    stored.push_back(std::move(host));
  }
  co_return stored;
}

Task<void> CommandHistory::load() {
  // Noted before the first suspension. forget and clear raise m_generation, so a difference
  // afterwards means the lists just read are no longer wanted.
  const std::uint64_t generation = m_generation;
  std::optional<std::vector<HostCommands>> stored = co_await readStored();
  if (generation != m_generation) co_return; // locked meanwhile: loaded again after the unlock
  m_loaded = true; // also when nothing could be read: the history then starts empty
  if (stored) {
    // What was stored, with the hosts remembered in memory meanwhile over it.
    for (HostCommands& host : m_hosts) {
      const auto same = std::find_if(stored->begin(), stored->end(),
                                     [&](const HostCommands& old) { return old.first == host.first; });
      if (same != stored->end()) {
        same->second = std::move(host.second);
      } else {
        stored->push_back(std::move(host));
      }
    }
    m_hosts = std::move(*stored);
  }
  // The exchange empties m_waiting before the loop. Each command goes to the front of its host's
  // list, so "ls" then "pwd" ends as "pwd", "ls".
  for (auto& [hostKey, command] : std::exchange(m_waiting, {})) remember(hostKey, command);
  changed();
}

void CommandHistory::add(std::string hostKey, std::string line) {
  if (!unlocked()) return;
  std::string command = trimmed(line);
  wipe(line);
  if (m_loaded) {
    remember(hostKey, std::move(command));
    return;
  }
  // Remembered in order once the stored history is in.
  m_waiting.emplace_back(std::move(hostKey), std::move(command));
  m_work.spawn(ensureLoaded());
}

void CommandHistory::remember(const std::string& hostKey, std::string command) {
  std::vector<std::string>* list = listOf(hostKey);
  if (!list) list = &m_hosts.emplace_back(hostKey, std::vector<std::string>{}).second;
  // Erasing first moves a repeated command to the front instead of listing it twice: with "a",
  // "b", remembering "b" gives "b", "a".
  std::erase(*list, command);
  list->insert(list->begin(), std::move(command));
  if (list->size() > kMostPerHost) {
    for (auto dropped = list->begin() + kMostPerHost; dropped != list->end(); ++dropped) {
      wipe(*dropped);
    }
    list->resize(kMostPerHost);
  }
  changed();
  // Each command sets the timer anew, so a burst of commands leads to one save.
  m_saveTimer = SourceHandle::timeout(kSaveAfter, [this] {
    m_saveTimer = SourceHandle();
    m_work.spawn(save());
    return false;
  });
}

std::vector<std::string> CommandHistory::suggest(const std::string& hostKey,
                                                 std::string_view typed) {
  if (!m_loaded && unlocked()) m_work.spawn(ensureLoaded());
  std::vector<std::string> found;
  if (utf16Length(trimmed(typed)) < 2) return found;
  const auto collect = [&](const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
      if (found.size() == kMostSuggestions) return;
      // typed is compared untrimmed, and a command equal to it has nothing left to complete. The
      // find keeps a command known on two hosts from taking two places: for "git s", an own "git
      // status" and another host's "git status" and "git show" give two suggestions.
      if (command.size() > typed.size() && command.starts_with(typed) &&
          std::find(found.begin(), found.end(), command) == found.end()) {
        found.push_back(command);
      }
    }
  };
  if (const std::vector<std::string>* own = listOf(hostKey)) collect(*own);
  for (const HostCommands& host : m_hosts) {
    if (host.first != hostKey) collect(host.second);
  }
  return found;
}

Task<void> CommandHistory::clear() {
  // A load under way is dropped (nothing stored comes back), and this is the history now.
  ++m_generation;
  // While unlocked, the empty lists count as loaded, so add and suggest do not start a load that
  // would bring the old commands back.
  m_loaded = unlocked();
  wipeAll();
  changed();
  m_saveTimer.reset();
  co_await save();
}

Task<void> CommandHistory::saveIfPending() {
  if (!savePending()) co_return;
  m_saveTimer.reset();
  // A save already under way is followed by a new one of the current lists; one still sealing then
  // finds m_saves changed and does not write.
  co_await save();
}

Task<void> CommandHistory::save() {
  if (!unlocked()) co_return;
  const std::uint64_t save = ++m_saves;
  ++m_saving;
  // Lowers m_saving on every way out, early returns and exceptions included; savePending would
  // otherwise stay true.
  struct Ended {
    int& saving;
    ~Ended() { --saving; }
  } ended{m_saving};
  Json hosts = Json::object();
  // The lists are copied before the first co_await, so commands remembered during the sealing do
  // not alter what is written.
  for (const HostCommands& host : m_hosts) hosts[host.first] = host.second;
  try {
    Json opened{{"hosts", std::move(hosts)}};
    std::string context = kContext;
    std::string sealed = co_await m_vault.sealLocalOffLoop(std::move(opened), std::move(context));
    // Locked meanwhile, or a later save (a clear) started: this one is out of date.
    if (!unlocked() || save != m_saves) co_return;
    if (!m_storeReady) co_await m_store.init();
    m_storeReady = true;
    Json document{{"sealed", std::move(sealed)}};
    std::string name = kDocument;
    co_await m_store.saveDoc(std::move(name), std::move(document));
  } catch (const std::exception& failure) { // locked meanwhile, or the disk refused it
    g_debug("The command history could not be saved: %s", failure.what());
  }
}

} // namespace vesk
