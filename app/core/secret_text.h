#pragma once

#include "app/core/secret_buffer.h"

#include <memory>
#include <string_view>

namespace vesk {

// A secret text inside a value record (an inline password, a private key): copyable like the
// record that holds it, kept in wiped memory (SecretBuffer) that copies share and that is
// released when the last copy goes. Compared in constant time.
class SecretText {
public:
  SecretText() = default;
  explicit SecretText(std::string_view text);

  std::string_view view() const noexcept;
  bool empty() const noexcept { return view().empty(); }
  std::size_t size() const noexcept { return view().size(); }
  // True when the text holds nothing but white space.
  bool blank() const noexcept;

  bool operator==(const SecretText& other) const noexcept;

private:
  std::shared_ptr<const SecretBuffer> m_buffer;
};

} // namespace vesk
