#pragma once

#include "app/core/async/task.h"

#include <string>

namespace vesk {

// Opens links (web pages, "mailto:" addresses) in the desktop's handler for them.
class UrlLauncher {
public:
  virtual ~UrlLauncher() = default;
  // Answers whether something opened the link.
  virtual Task<bool> open(std::string url) = 0;
};

} // namespace vesk
