#pragma once

#include "app/core/async/task.h"
#include "app/core/async/task_scope.h"
#include "app/core/state/observable.h"
#include "app/core/storage/local_store.h"
#include "app/design/terminal_theme.h"
#include "app/models/json_fields.h"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

struct TerminalPrefsChanges {
  std::optional<double> fontSize;
  std::optional<std::string> fontFamily;
  std::optional<design::TerminalScheme> scheme;
  std::optional<bool> suggestions;
  std::optional<bool> recordSessions;
  std::optional<bool> copyOnSelect;
  std::optional<bool> extraKeys;
};

// The device-wide choices that shape every terminal, stored under "terminal" in the settings.
struct TerminalPrefs {
  static constexpr double kMinFontSize = 9.0;
  static constexpr double kMaxFontSize = 28.0;

  double fontSize = 14.0;
  std::string fontFamily = "JetBrains Mono";
  design::TerminalScheme scheme = design::TerminalScheme::vesk;
  bool suggestions = true;
  bool recordSessions = false;
  bool copyOnSelect = false;
  bool extraKeys = true;

  // The given fields replaced, the font size kept within 9 to 28.
  TerminalPrefs copyWith(const TerminalPrefsChanges& changes) const;

  // Raises FormatFailure on a value of the wrong type.
  static TerminalPrefs fromJson(const Json& object);
  Json toJson() const;
  bool operator==(const TerminalPrefs&) const = default;
};

// Holds the current preferences: the defaults until load(), and every change published before
// it is stored.
class TerminalPrefsController {
public:
  TerminalPrefsController();
  explicit TerminalPrefsController(LocalStore store);

  Observable<TerminalPrefs>& prefs() { return m_prefs; }
  const TerminalPrefs& current() const { return m_prefs.value(); }

  // Reads the stored preferences; an unreadable object leaves the defaults in force.
  Task<void> load();
  // Publishes change(current) at once, then stores it with the other settings kept.
  Task<void> update(std::function<TerminalPrefs(const TerminalPrefs&)> change);
  // The font size changed by delta (and kept within its bounds).
  Task<void> zoom(double delta);
  // Runs a change in the controller's own time: its store goes on when the screen that asked
  // for it goes (a pane closed right after a zoom).
  void keep(Task<void> change) { m_changes.spawn(std::move(change)); }

private:
  LocalStore m_store;
  Observable<TerminalPrefs> m_prefs{TerminalPrefs{}};
  TaskScope m_changes; // last: its tasks end before what they use
};

} // namespace vesk
