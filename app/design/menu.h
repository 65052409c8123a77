#pragma once

#include "app/core/async/task.h"

#include <gtkmm/widget.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::design {

// One entry of a popup menu. An entry without a value is a divider (its label empty).
template <typename T> struct GMenuItem {
  std::optional<T> value;
  std::string label;
  std::string icon; // an icon name, or empty
  std::string hint; // shown at the right, or empty
  bool destructive = false;
  bool enabled = true;
  std::optional<bool> checked; // none: the icon; true: a check mark; false: an empty slot
};

// What the menu shows of an entry, whatever its value type.
struct MenuEntryLook {
  bool divider = false;
  std::string label;
  std::string icon;
  std::string hint;
  bool destructive = false;
  bool enabled = true;
  std::optional<bool> checked;
};

// Opens a popup menu with its corner at position (window coordinates) and gives the index of
// the chosen entry, or nothing when it is dismissed (a tap outside, Escape, teardown).
Task<std::optional<std::size_t>> showMenu(Gtk::Widget& context, std::pair<int, int> position,
                                          std::vector<MenuEntryLook> entries);

// The window position of the bottom-left corner of view, for a menu right under a button; the
// origin when the view has not been laid out.
std::pair<int, int> menuAnchorOf(Gtk::Widget& view);

template <typename T>
Task<std::optional<T>> showGMenu(Gtk::Widget& context, std::pair<int, int> position,
                                 std::vector<GMenuItem<T>> entries) {
  std::vector<MenuEntryLook> looks;
  looks.reserve(entries.size());
  for (const GMenuItem<T>& entry : entries) {
    looks.push_back(MenuEntryLook{.divider = !entry.value,
                                  .label = entry.label,
                                  .icon = entry.icon,
                                  .hint = entry.hint,
                                  .destructive = entry.destructive,
                                  .enabled = entry.enabled,
                                  .checked = entry.checked});
  }
  Task<std::optional<std::size_t>> menu = showMenu(context, position, std::move(looks));
  const std::optional<std::size_t> chosen = co_await std::move(menu);
  if (!chosen) co_return std::nullopt;
  co_return entries[*chosen].value;
}

} // namespace vesk::design
