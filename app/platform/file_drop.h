#pragma once

#include "app/core/scoped_connection.h"

#include <functional>
#include <string>
#include <vector>

namespace vesk {

// Files dropped onto the main view, as local paths (drops of anything else are refused).
class FileDrop {
public:
  using Handler = std::function<void(const std::vector<std::string>& paths)>;
  virtual ~FileDrop() = default;
  [[nodiscard]] virtual ScopedConnection onDrop(Handler handler) = 0;
};

} // namespace vesk
