#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Follows the line a person types into a terminal from what is typed alone, without reading the
// screen. Whatever makes the line's content unknowable (arrow keys, history recall, tab
// completion, any other control or escape, a line break inside a paste) makes it untrustworthy
// until the next Enter.
class LineTracker {
public:
  // The longest line followed, in bytes: a longer one cannot be remembered anyway, so it is not
  // held (a huge paste costs nothing).
  static constexpr std::size_t kMostBytes = 4096;

  // Follows one piece of input; gives the last line it completed that was trustworthy and not
  // empty, if any.
  std::optional<std::string> feed(std::string_view text);
  // The line typed so far, or none when it cannot be trusted.
  std::optional<std::string> current() const;

private:
  void untrusted();

  std::string m_buffer;
  bool m_trustworthy = true;
  bool m_inPaste = false;
};

} // namespace vesk
