#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vesk::testing {

// A theme and a window width, for screenshots of a screen in every look.
struct Look {
  const char* theme;
  int width;
  const char* name;
};

// Light and dark, wide and compact.
inline auto everyLook() {
  return ::testing::Values(Look{"light", 1100, "wide"}, Look{"dark", 1100, "wide"},
                           Look{"light", 700, "compact"}, Look{"dark", 700, "compact"});
}

// "light_wide" and so on, as the test's name.
inline std::string lookName(const ::testing::TestParamInfo<Look>& info) {
  return std::string(info.param.theme) + "_" + info.param.name;
}

} // namespace vesk::testing
