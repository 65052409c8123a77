#pragma once

namespace vesk::design {

enum class GTone { info, success, warning, danger };

// The CSS class that gives a tone's fill and content colours ("tone-info", ...).
inline const char* toneClass(GTone tone) {
  switch (tone) {
  case GTone::info: return "tone-info";
  case GTone::success: return "tone-success";
  case GTone::warning: return "tone-warning";
  case GTone::danger: return "tone-danger";
  }
  return "tone-info";
}

// The icon of a tone in banners: an "i", a check mark, a warning triangle, an exclamation mark.
inline const char* toneIcon(GTone tone) {
  switch (tone) {
  case GTone::info: return "dialog-information-symbolic";
  case GTone::success: return "emblem-ok-symbolic";
  case GTone::warning: return "dialog-warning-symbolic";
  case GTone::danger: return "dialog-error-symbolic";
  }
  return "dialog-information-symbolic";
}

} // namespace vesk::design
