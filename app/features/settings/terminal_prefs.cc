/*
 * Turns the terminal preferences to and from JSON and keeps the current set in an observable
 * backed by the settings store. A change starts from the published value and is itself published
 * before it is stored, so a second change made while the first is still being written builds on
 * it. Font sizes from the store and from copyWith() pass through the same clamp.
 */
#include "app/features/settings/terminal_prefs.h"

#include "app/core/failure.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr char kSettingsKey[] = "terminal";

// Missing and null both give the fallback. Whole numbers count as numbers too, so a stored 14
// reads as 14.0.
double readReal(const Json& object, const char* key, double fallback) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return fallback;
  if (!found->is_number()) {
    throw FormatFailure("That value is not in a format Vesk can read.",
                        std::string("\"") + key + "\" is not a number.");
  }
  return found->get<double>();
}

double clampFontSize(double size) {
  return std::clamp(size, TerminalPrefs::kMinFontSize, TerminalPrefs::kMaxFontSize);
}

} // namespace

TerminalPrefs TerminalPrefs::copyWith(const TerminalPrefsChanges& changes) const {
  TerminalPrefs copy = *this;
  // A field left empty in changes keeps this object's value. The clamp covers the result: 27.5
  // changed to 28.5 gives 28.
  copy.fontSize = clampFontSize(changes.fontSize.value_or(fontSize));
  copy.fontFamily = changes.fontFamily.value_or(fontFamily);
  copy.scheme = changes.scheme.value_or(scheme);
  copy.suggestions = changes.suggestions.value_or(suggestions);
  copy.recordSessions = changes.recordSessions.value_or(recordSessions);
  copy.copyOnSelect = changes.copyOnSelect.value_or(copyOnSelect);
  copy.extraKeys = changes.extraKeys.value_or(extraKeys);
  return copy;
}

TerminalPrefs TerminalPrefs::fromJson(const Json& object) {
  requireObject(object, "The terminal preferences");
  TerminalPrefs prefs;
  // A size out of range is pulled in, not refused: a stored 40 becomes 28, while a stored "40" in
  // quotes throws.
  prefs.fontSize = clampFontSize(readReal(object, "font_size", prefs.fontSize));
  prefs.fontFamily = readText(object, "font_family", prefs.fontFamily);
  prefs.scheme = readEnum<design::TerminalScheme>(object, "scheme");
  prefs.suggestions = readFlag(object, "suggestions", prefs.suggestions);
  prefs.recordSessions = readFlag(object, "record_sessions", prefs.recordSessions);
  prefs.copyOnSelect = readFlag(object, "copy_on_select", prefs.copyOnSelect);
  prefs.extraKeys = readFlag(object, "extra_keys", prefs.extraKeys);
  return prefs;
}

Json TerminalPrefs::toJson() const {
  Json object = Json::object();
  object["font_size"] = fontSize;
  object["font_family"] = fontFamily;
  object["scheme"] = toWire(scheme);
  object["suggestions"] = suggestions;
  object["record_sessions"] = recordSessions;
  object["copy_on_select"] = copyOnSelect;
  object["extra_keys"] = extraKeys;
  return object;
}

TerminalPrefsController::TerminalPrefsController() = default;

TerminalPrefsController::TerminalPrefsController(LocalStore store) : m_store(std::move(store)) {}

Task<void> TerminalPrefsController::load() {
  co_await m_store.init();
  const Json settings = co_await m_store.loadSettings();
  const auto stored = settings.find(kSettingsKey);
  if (stored == settings.end() || stored->is_null()) co_return;
  try {
    // fromJson() builds the whole set before set() runs, so one bad field leaves all the
    // preferences as they were, not just that one.
    m_prefs.set(TerminalPrefs::fromJson(*stored));
  } catch (const FormatFailure& failure) {
    g_debug("Stored terminal preferences are unreadable: %s", failure.detail().c_str());
  }
}

Task<void> TerminalPrefsController::update(
    std::function<TerminalPrefs(const TerminalPrefs&)> change) {
  // Nothing is awaited between reading the current value and publishing the next, so no other
  // coroutine on this thread can change it in between.
  const TerminalPrefs next = change(m_prefs.value());
  m_prefs.set(next);
  co_await m_store.init();
  co_await m_store.saveSetting(kSettingsKey, next.toJson());
}

Task<void> TerminalPrefsController::zoom(double delta) {
  // The delta is added to the size update() passes in, so repeated zooms add up: 14 with +1 twice
  // gives 16.
  std::function<TerminalPrefs(const TerminalPrefs&)> change = [delta](const TerminalPrefs& prefs) {
    return prefs.copyWith({.fontSize = prefs.fontSize + delta});
  };
  co_await update(std::move(change));
}

} // namespace vesk
