/*
 * Keeps the theme mode in an observable, reads and writes it as a wire name in the settings, and
 * resolves a mode to the brightness to draw; both coroutines wait for the store's init() before
 * they use it.
 */
#include "app/features/settings/settings_controller.h"

namespace vesk {
namespace {

constexpr char kSettingsKey[] = "theme_mode";

} // namespace

design::Brightness brightnessFor(ThemeMode mode, design::Brightness desktop) {
  switch (mode) {
  case ThemeMode::light: return design::Brightness::light;
  case ThemeMode::dark: return design::Brightness::dark;
  case ThemeMode::system: break;
  }
  return desktop;
}

ThemeModeController::ThemeModeController() = default;

ThemeModeController::ThemeModeController(LocalStore store) : m_store(std::move(store)) {}

Task<void> ThemeModeController::load() {
  co_await m_store.init();
  const Json settings = co_await m_store.loadSettings();
  const auto stored = settings.find(kSettingsKey);
  // A missing key or a value that is not a string gives system; without this check
  // get<std::string>() would throw on a number or null.
  const bool text = stored != settings.end() && stored->is_string();
  m_mode.set(text ? fromWire<ThemeMode>(stored->get<std::string>()) : ThemeMode::system);
}

Task<void> ThemeModeController::set(ThemeMode mode) {
  m_mode.set(mode);
  co_await m_store.init();
  co_await m_store.saveSetting(kSettingsKey, std::string(toWire(mode)));
}

} // namespace vesk
