#pragma once

#include "app/core/async/task.h"
#include "app/core/state/observable.h"
#include "app/core/storage/local_store.h"
#include "app/core/wire_names.h"
#include "app/design/brightness.h"

#include <array>
#include <string_view>
#include <utility>

namespace vesk {

enum class ThemeMode { system, light, dark };

template <> struct WireNames<ThemeMode> {
  static constexpr std::array<std::pair<ThemeMode, std::string_view>, 3> members{{
      {ThemeMode::system, "system"},
      {ThemeMode::light, "light"},
      {ThemeMode::dark, "dark"},
  }};
  static constexpr ThemeMode fallback = ThemeMode::system;
};

// The brightness a mode shows: system follows the desktop.
design::Brightness brightnessFor(ThemeMode mode, design::Brightness desktop);

// Holds the theme mode, stored under "theme_mode" in the settings: system until load().
class ThemeModeController {
public:
  ThemeModeController();
  explicit ThemeModeController(LocalStore store);

  Observable<ThemeMode>& mode() { return m_mode; }

  // Reads the stored mode; anything but "light" or "dark" reads as system.
  Task<void> load();
  // Publishes the mode at once, then stores it with the other settings kept.
  Task<void> set(ThemeMode mode);

private:
  LocalStore m_store;
  Observable<ThemeMode> m_mode{ThemeMode::system};
};

} // namespace vesk
