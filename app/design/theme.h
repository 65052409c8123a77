#pragma once

#include "app/design/brightness.h"
#include "app/design/tokens.h"

#include <array>
#include <chrono>
#include <string>

namespace vesk::design {

// One step of the type scale. Components raise the weight to 500 for labels and 600 for
// emphasis; the step itself stays. GTK 3 CSS has no line-height: the line heights are kept for
// layouts that size rows by text lines.
struct TextStyle {
  bool monospace;
  int size;
  int weight;
  int lineHeight;
};

namespace type {
inline constexpr TextStyle display{false, 40, 600, 48};
inline constexpr TextStyle displaySmall{false, 32, 600, 40};
inline constexpr TextStyle pageTitle{false, 24, 600, 32};
inline constexpr TextStyle title{false, 20, 600, 28};
inline constexpr TextStyle bodyLarge{false, 18, 400, 28};
inline constexpr TextStyle body{false, 16, 400, 24};
inline constexpr TextStyle small{false, 14, 400, 20};
inline constexpr TextStyle caption{false, 12, 400, 16};
inline constexpr TextStyle code{true, 13, 400, 20};
inline constexpr TextStyle codeLarge{true, 14, 400, 20};
} // namespace type

// "font-family: …; font-size: …px; font-weight: …;" for a step, at its own weight or another.
std::string cssFont(const TextStyle& style, int weight = 0);

struct Shadow {
  Argb colour;
  int offsetX;
  int offsetY;
  int blur;
  int spread;
};
using ShadowList = std::array<Shadow, 2>;

struct Elevation {
  static ShadowList level1(Argb base);
  static ShadowList level2(Argb base);
};

// "box-shadow: …;" for a list of shadows.
std::string cssShadow(const ShadowList& shadows);

namespace radius {
inline constexpr int small = 4;      // badges, checkbox boxes, segments, skeleton bars
inline constexpr int control = 8;    // buttons, fields, rows, menus, banners, snacks, tooltips
inline constexpr int container = 12; // cards, sheets, confirmation dialogs
} // namespace radius

namespace motion {
inline constexpr std::chrono::milliseconds stateChange{150};
inline constexpr std::chrono::milliseconds statusChange{200};
inline constexpr std::chrono::milliseconds skeletonPulse{400};
} // namespace motion

// The duration, or zero when the desktop asks for animations to be turned off.
std::chrono::milliseconds motionOf(std::chrono::milliseconds duration);

// Compact layouts below 840 logical pixels of window width; a width that is not a number is
// not compact.
bool isCompact(double windowWidth);

const VeskColors& colorsFor(Brightness brightness);

// The application's GTK stylesheet for one brightness, every colour and size from the tokens.
std::string veskStylesheet(Brightness brightness);

} // namespace vesk::design
